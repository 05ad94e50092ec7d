# test_hostile_surroundings.sh -- trackview-unpack.exe and trackview-check.exe --save under Wine,
# started in a track folder made by someone else: an output that is a link (to a file outside, or
# to nothing), a hard link, an unpack folder that is a link, a FIFO or the package itself is named
# and nothing is created or emptied; a package shorter than its size ends where it ends; --save
# refuses a device name, a read-only file and a link, and replaces a file whole with nothing left
# beside it. What Wine cannot show: it runs everything as an administrator, so a file this user
# may not write is one marked read-only, and Unix links are not Windows reparse points (they show
# as the file they point to, reached through a path that is not its own).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

unpack_zip
start_wine

T=$WORK/track                   # the working folder
OUTSIDE=$WORK/outside           # a folder beside it, which nothing may touch
printf 'C\001\002/AB/' > "$WORK/package.pak"

# listing FOLDER: every file under FOLDER, with what it is and holds
listing() {
    (cd "$1" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | while read -r f; do
        if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"
        elif [ -f "$f" ]; then echo "$f: $(cat "$f")"
        else echo "$f: $(stat -c %F "$f")"; fi
    done) || echo "no folder"
}

# fresh_track: the working folder with an empty unpack/, the package, and a precious file outside
fresh_track() {
    rm -rf "$T" "$OUTSIDE"
    mkdir -p "$T/unpack" "$OUTSIDE"
    cp "$WORK/package.pak" "$T/package.pak"
    printf 'a picture someone keeps' > "$OUTSIDE/victim.bmp"
}

# refused CASE ARGUMENT REFUSAL...: trackview-unpack.exe ARGUMENT in the track folder shows one
# box "track package "ARGUMENT" not read: REFUSAL" per refusal and ends with 1; nothing inside
# unpack/ or outside changes
refused() {
    local name=$1 argument=$2 before_outside before_unpack refusal
    shift 2
    before_outside=$(listing "$OUTSIDE")
    before_unpack=$(listing "$T/unpack")
    start_exe "$T" "$APP/trackview-unpack.exe" "$argument"
    answer_boxes trackview-unpack
    wait_for_exe_exit 60
    : > "$WORK/expected"
    for refusal; do
        printf 'track package "%s" not read: %s\n--\n' "$argument" "$refusal" >> "$WORK/expected"
    done
    box_texts > "$WORK/boxes"
    [ "$EXE_STATUS" = 1 ] && cmp -s "$WORK/boxes" "$WORK/expected" ||
        fail "$name: status $EXE_STATUS, boxes:
$(cat "$WORK/boxes")
want status 1, boxes:
$(cat "$WORK/expected")"
    [ "$(listing "$OUTSIDE")" = "$before_outside" ] || fail "$name: the folder outside changed: $(listing "$OUTSIDE")"
    [ "$(listing "$T/unpack")" = "$before_unpack" ] || fail "$name: unpack/ changed: $(listing "$T/unpack")"
    echo "ok: $name: $(sed -n 1p "$WORK/boxes")"
}

fresh_track
ln -s "$OUTSIDE/victim.bmp" "$T/unpack/race.bmp"
refused "an output linked to a file outside" package.pak "./unpack/race.bmp: it is a symbolic link"

fresh_track
ln -s "$OUTSIDE/new.bmp" "$T/unpack/race.bmp"
refused "an output linked to nothing" package.pak "./unpack/race.bmp: $(
    # Wine opens a link to nothing as the nothing it points to
    echo 'could not be written: No such file or directory')"

fresh_track
ln "$OUTSIDE/victim.bmp" "$T/unpack/texture.bmp"
refused "an output hard-linked to a file outside" package.pak \
    "./unpack/texture.bmp: it has another name (a hard link), whose file would be emptied too"

fresh_track
rmdir "$T/unpack"
ln -s "$OUTSIDE" "$T/unpack"
refused "unpack/ a link to a folder outside" package.pak \
    "./unpack/race.bmp: its folder is a symbolic link" "./unpack/texture.bmp: its folder is a symbolic link"

# a FIFO, which Windows does not have, is not waited on: Wine shows it as a device
fresh_track
mkfifo "$T/unpack/race.bmp"
refused "a FIFO as an output" package.pak "./unpack/race.bmp: not a regular file: it is a device"

fresh_track
cp "$WORK/package.pak" "$T/unpack/race.bmp"
refused "the package as its own output" 'unpack\race.bmp' "./unpack/race.bmp: it is the package being read"

# A package whose size says more than it holds (a file of /sys: 4096 bytes, holding a few): read to
# where it ends
fresh_track
start_exe "$T" "$APP/trackview-unpack.exe" 'Z:\sys\devices\system\cpu\online'
answer_boxes trackview-unpack
wait_for_exe_exit 60
printf '%s\n--\n' début 'track package "Z:\sys\devices\system\cpu\online" ended early: end of file before the marker C' > "$WORK/expected"
box_texts > "$WORK/boxes"
[ "$EXE_STATUS" = 1 ] && cmp -s "$WORK/boxes" "$WORK/expected" ||
    fail "a package shorter than its size: status $EXE_STATUS, boxes: $(cat "$WORK/boxes")"
echo "ok: a package shorter than its size ends where it ends"

# --- --save --------------------------------------------------------------------------------------
# save CASE OUT STATUS STDERR: trackview-check.exe --save OUT in the track folder
save() {
    start_exe "$T" "$APP/trackview-check.exe" --save "$2" "$APP/Maps/race.bmp"
    wait_for_exe_exit 60
    local said
    said=$(grep -v ':trace:' "$EXE_ERR" | tr -d '\r' || true)
    [ "$EXE_STATUS" = "$3" ] && [ "$said" = "$4" ] || fail "$1: status $EXE_STATUS, stderr \"$said\" (want $3, \"$4\")"
    echo "ok: $1${4:+: $4}"
}

fresh_track
printf 'old picture' > "$T/kept.bmp"
save "--save over a file" kept.bmp 0 ""
"$(dirname "$TRACKVIEW")/trackview-check" --save "$WORK/linux.bmp" "$APP/Maps/race.bmp" > /dev/null ||
    fail "the Linux trackview-check could not save the picture to compare with"
cmp -s "$T/kept.bmp" "$WORK/linux.bmp" || fail "--save over a file: it does not hold the picture the Linux --save writes"
printf 'old picture' > "$T/read-only.bmp"
chmod 444 "$T/read-only.bmp"
save "--save over a read-only file" read-only.bmp 1 "trackview-check: read-only.bmp: could not be written: Permission denied"
[ "$(cat "$T/read-only.bmp")" = "old picture" ] || fail "--save over a read-only file changed it"
ln -s "$OUTSIDE/victim.bmp" "$T/link.bmp"
save "--save over a link" link.bmp 1 "trackview-check: link.bmp: not replaced: it is a symbolic link"
[ -L "$T/link.bmp" ] && [ "$(cat "$OUTSIDE/victim.bmp")" = "a picture someone keeps" ] || fail "--save over a link changed it"
for device in NUL nul.bmp COM1.bmp 'maps\..\Aux.txt'; do
    save "--save onto the device $device" "$device" 1 "trackview-check: $device: not a regular file: it is a device"
done
left=$(cd "$T" && ls -A | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "kept.bmp link.bmp package.pak read-only.bmp unpack " ] || fail "--save left other files in the folder: $left"
echo "ok: --save left nothing beside what it wrote"
echo PASS
