# test_startup_failures.sh -- under Wine, a start-up failure of trackview.exe shows its one
# message in a box, the program waits there, and dismissing the box ends it with status 1; a
# track file that is not missing but cannot be read is named as what it is.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

unpack_zip
start_wine
cp -r "$APP/Maps" "$APP/Textures" "$WORK/"

# expect_failure CASE TEXT: one box with TEXT (and the line feed the viewer ends it with);
# the viewer is still running while the box is up, and ends with 1 once it is answered
expect_failure() {
    local name=$1 text=$2
    start_exe "$APP" trackview.exe
    wait_until 120 "$name: the message box" box_on_screen trackview
    exe_running || fail "$name: the viewer ended (status $(cat "$EXE_STATUS_FILE")) before its box was answered"
    answer_boxes trackview
    wait_for_exe_exit 60
    [ "$EXE_STATUS" = 1 ] || fail "$name: exit status $EXE_STATUS (want 1)"
    printf '%s\n\n--\n' "$text" > "$WORK/expected"
    box_texts > "$WORK/boxes"
    cmp -s "$WORK/boxes" "$WORK/expected" || fail "$name: want one box \"$text\", got: $(cat "$WORK/boxes")"
    echo "ok: $name: \"$text\", status 1"
}

# restore: the zip's own track back in place
restore() {
    rm -rf "$APP/Maps" "$APP/Textures"
    cp -r "$WORK/Maps" "$WORK/Textures" "$APP/"
}

# a missing heightmap's message also says where the bundled track is on Windows
rm "$APP/Maps/race.bmp"
expect_failure "heightmap missing" "./Maps/race.bmp: file not found
trackview reads Maps/race.bmp and Textures/texture_1.bmp from the folder it is started in; the bundled track is in the folder of trackview.exe."

restore
rm "$APP/Textures/texture_1.bmp"
expect_failure "texture missing" "./Textures/texture_1.bmp: file not found"

restore
printf 'this is not a picture' > "$APP/Maps/race.bmp"
expect_failure "heightmap not a BMP" './Maps/race.bmp: not a BMP file: it does not start with "BM"'

# not missing but a folder: named as what it is
restore
rm "$APP/Maps/race.bmp"
mkdir "$APP/Maps/race.bmp"
expect_failure "heightmap a folder" "./Maps/race.bmp: not a regular file: it is a directory"

# a link that leads out of the folder the viewer starts in is not followed (Wine shows a Unix link
# as the file it points to: the viewer tells it by the path the file is reached at)
restore
mv "$APP/Maps/race.bmp" "$WORK/elsewhere.bmp"
ln -s "$WORK/elsewhere.bmp" "$APP/Maps/race.bmp"
expect_failure "heightmap a link out of the folder" \
    "./Maps/race.bmp: not read: a symbolic link leads out of the working folder, to Z:$(realpath "$WORK/elsewhere.bmp" | tr / '\\')"
rm "$APP/Maps/race.bmp"
echo PASS
