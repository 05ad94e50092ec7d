# test_planted_libraries.sh -- no Windows program loads a library from the folder it is started
# in. A track folder holds a DLL under every name the programs and their DLLs ask for (their
# import tables and the names their code loads by itself, such as Allegro's DSETUP.DLL): the
# viewer runs there until Escape, trackview-unpack reads a package there and trackview-check
# checks its heightmap, and none of the planted DLLs runs. A program that loads by bare name with
# no guard, built here, shows that the planted DLL does run when it is found.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

unpack_zip
T="$WORK/received track"            # the folder a stranger made, where the programs start
MARKER=$T/planted-library-ran.txt    # what a planted DLL writes when it runs
mkdir -p "$T/unpack"
cp -r "$APP/Maps" "$APP/Textures" "$T/"
printf 'C\001\002/AB/' > "$T/package.pak"

x86_64-w64-mingw32-gcc -shared -O2 -o "$WORK/planted.dll" "$TRACKVIEW_SOURCE/tests/windows/planted_library.c" ||
    fail "the planted DLL could not be built"
x86_64-w64-mingw32-gcc -O2 -o "$WORK/load_by_name.exe" "$TRACKVIEW_SOURCE/tests/windows/load_by_name.c" ||
    fail "the loader could not be built"

# Every DLL name in the programs and the zip's DLLs, as 8-bit and as UTF-16 text
names=$( (strings -a -n 5 "$APP"/*.exe "$APP"/*.dll; strings -a -e l -n 5 "$APP"/*.exe "$APP"/*.dll) |
    grep -ioE '[a-z0-9_.-]+\.dll' | sort -fu)
grep -qix 'dsetup.dll' <<< "$names" || fail "the programs name no DSETUP.DLL: the list of names is not what they load ($(echo $names))"
for name in $names; do
    cp "$WORK/planted.dll" "$T/$name"
done
echo "planted in the working folder: $(echo $names)"

start_wine

# The planted DLL is one that runs when it is loaded: a program with no guard finds it
start_exe "$T" "$WORK/load_by_name.exe" DSETUP.DLL
wait_for_exe_exit 60
[ -s "$MARKER" ] || fail "the planted DSETUP.DLL did not run when loaded by bare name: the test would see nothing"
rm "$MARKER"
echo "ok: a program with no guard loads the planted DSETUP.DLL from the working folder"

# the viewer: started, drawn, ended with Escape
start_exe "$T" "$APP/trackview.exe"
wait_for_viewer
focus_viewer
press_escape_until_exit
[ "$EXE_STATUS" = 0 ] || fail "the viewer: exit status $EXE_STATUS (want 0)"
[ -e "$MARKER" ] && fail "trackview.exe ran a DLL of its working folder: $(tr -d '\r' < "$MARKER")"
echo "ok: trackview.exe ran and ended, no planted DLL ran"

start_exe "$T" "$APP/trackview-unpack.exe" package.pak
answer_boxes trackview-unpack
wait_for_exe_exit 60
[ "$EXE_STATUS" = 0 ] || fail "trackview-unpack: exit status $EXE_STATUS (want 0)"
[ -e "$MARKER" ] && fail "trackview-unpack.exe ran a DLL of its working folder: $(tr -d '\r' < "$MARKER")"
echo "ok: trackview-unpack.exe read the package, no planted DLL ran"

start_exe "$T" "$APP/trackview-check.exe" 'Maps\race.bmp'
wait_for_exe_exit 60
[ "$EXE_STATUS" = 0 ] || fail "trackview-check: exit status $EXE_STATUS (want 0): $(cat "$EXE_OUT" "$EXE_ERR")"
[ -e "$MARKER" ] && fail "trackview-check.exe ran a DLL of its working folder: $(tr -d '\r' < "$MARKER")"
echo "ok: trackview-check.exe checked the heightmap, no planted DLL ran"
echo PASS
