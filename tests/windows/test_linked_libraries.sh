# test_linked_libraries.sh -- the zip's trackview-unpack.exe and trackview-check.exe import neither
# OpenGL, GLU nor AllegroGL; trackview.exe imports all three
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

unpack_zip
bash "$TRACKVIEW_SOURCE/tests/build/check_linked_libraries.sh" windows \
    "$APP/trackview.exe" "$APP/trackview-unpack.exe" "$APP/trackview-check.exe" ||
    fail "the programs import other DLLs than they need (above)"
echo PASS
