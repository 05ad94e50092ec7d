# test_package.sh -- the zip a Windows user gets: one folder holding exactly the three programs,
# the DLLs they need (none of MinGW's runtime), the bundled track, an empty unpack folder and the
# text that says how to run them; trackview.exe is a GUI program carrying the application icon,
# trackview-unpack.exe and trackview-check.exe console programs.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
OBJDUMP=x86_64-w64-mingw32-objdump

unpack_zip

# Exactly these entries, all in the one folder
cat > "$WORK/want" <<'EOF'
trackview/
trackview/Maps/
trackview/Maps/race.bmp
trackview/README.txt
trackview/Textures/
trackview/Textures/texture_1.bmp
trackview/alleg44.dll
trackview/liballeggl.dll
trackview/trackview-check.exe
trackview/trackview-unpack.exe
trackview/trackview.exe
trackview/unpack/
EOF
zipinfo -1 "$TRACKVIEW_WINDOWS_ZIP" | LC_ALL=C sort > "$WORK/got"
diff "$WORK/want" "$WORK/got" > "$WORK/entries.diff" || fail "the zip's entries differ (< wanted, > found): $(cat "$WORK/entries.diff")"
[ -z "$(ls -A "$APP/unpack")" ] || fail "unpack/ is not empty"
cmp -s "$APP/Maps/race.bmp" "$TRACKVIEW_SOURCE/Maps/race.bmp" || fail "Maps/race.bmp is not the bundled heightmap"
cmp -s "$APP/Textures/texture_1.bmp" "$TRACKVIEW_SOURCE/Textures/texture_1.bmp" || fail "Textures/texture_1.bmp is not the bundled texture"
for word in trackview.exe 'Maps\' 'Textures\' 'folder it is started in' trackview-unpack trackview-check; do
    grep -qF "$word" "$APP/README.txt" || fail "README.txt does not mention $word"
done
echo "ok: the zip's folder holds exactly the three programs, two DLLs, the bundled track, unpack/ and README.txt"

# Every DLL a program or a bundled DLL imports is in the folder or is part of Windows
SYSTEM_DLLS=" kernel32.dll user32.dll gdi32.dll msvcrt.dll ole32.dll winmm.dll ddraw.dll dsound.dll opengl32.dll glu32.dll "
for file in "$APP"/*.exe "$APP"/*.dll; do
    for dll in $($OBJDUMP -p "$file" | awk '/DLL Name:/ { print tolower($3) }'); do
        case "$SYSTEM_DLLS" in *" $dll "*) continue ;; esac
        [ -n "$(find "$APP" -maxdepth 1 -iname "$dll")" ] ||
            fail "$(basename "$file") needs $dll, which is neither in the folder nor part of Windows"
    done
done
echo "ok: every imported DLL is in the folder or part of Windows"

# subsystem FILE: the PE subsystem number (2 Windows GUI, 3 console)
subsystem() {
    $OBJDUMP -p "$1" | awk '$1 == "Subsystem" { print $2 + 0 }'
}
[ "$(subsystem "$APP/trackview.exe")" = 2 ] || fail "trackview.exe has PE subsystem $(subsystem "$APP/trackview.exe") (want 2, Windows GUI)"
for exe in trackview-unpack.exe trackview-check.exe; do
    [ "$(subsystem "$APP/$exe")" = 3 ] || fail "$exe has PE subsystem $(subsystem "$APP/$exe") (want 3, console)"
done
echo "ok: trackview.exe is a GUI program, trackview-unpack.exe and trackview-check.exe console programs"

# The icon group "A": one 32x32 image in 256 colours, the very image of res/trackview.ico
wrestool -l "$APP/trackview.exe" > "$WORK/resources"
grep -q -- "--type=14 --name='A'" "$WORK/resources" || fail "no icon group \"A\" in trackview.exe: $(cat "$WORK/resources")"
wrestool -x --type=14 --name=A "$APP/trackview.exe" > "$WORK/group.ico"
listing=$(icotool -l "$WORK/group.ico")
[ "$listing" = "--icon --index=1 --width=32 --height=32 --bit-depth=8 --palette-size=256" ] ||
    fail "icon group \"A\" holds: $listing (want one 32x32 image of 256 colours)"
# the image's bytes: after the 6-byte header and the one 16-byte entry of the .ico file
icon_id=$(awk '/--type=3 / { sub("--name=", "", $2); print $2; exit }' "$WORK/resources")
wrestool -x --raw --type=3 --name="$icon_id" "$APP/trackview.exe" > "$WORK/image.bin"
tail -c +23 "$TRACKVIEW_SOURCE/res/trackview.ico" > "$WORK/want-image.bin"
cmp -s "$WORK/image.bin" "$WORK/want-image.bin" || fail "the icon image in trackview.exe is not the one of res/trackview.ico"
echo "ok: icon group \"A\" is res/trackview.ico's 32x32 256-colour image"
echo PASS
