# test_startup_failures.sh -- every start-up step that cannot go on stops the viewer with one
# message that says what failed (naming the file where there is one) and exit status 1; the
# window is closed before the message is shown; without any X display the message goes to stdout.
# A track file that is there but cannot be read is named as what it is.
source "$TRACKVIEW_E2E/lib.sh"

export XMESSAGE_WINDOWS=$WORK/windows

good_track() {
    rm -rf "$TRACK/Maps"/* "$TRACK/Textures"/*
    make_solid_bmp "$TRACK/Maps/race.bmp" 4 4 40 40 40
    make_solid_bmp "$TRACK/Textures/texture_1.bmp" 8 8 0 200 0
}

# expect_failure CASE PATTERN: the viewer stops with status 1 after exactly one message, which
# matches the extended regular expression PATTERN from its start to its end; no viewer window
# is on the screen while the message is shown
expect_failure() {
    local name=$1 pattern=$2 got
    : > "$MESSAGES"
    : > "$XMESSAGE_WINDOWS"
    start_viewer
    wait_for_exit 30
    [ "$VIEWER_STATUS" = 1 ] ||
        fail "$name: exit status $VIEWER_STATUS (want 1); output: $(cat "$WORK/stdout" "$WORK/stderr")"
    [ "$(boxes)" = 1 ] || fail "$name: want one message, got: $(cat "$MESSAGES")"
    got=$(box 1)
    [[ $got =~ ^($pattern)$ ]] || fail "$name: the message is \"$got\", want /$pattern/"
    [ "$(cat "$XMESSAGE_WINDOWS")" = 0 ] || fail "$name: the viewer's window was still open behind the message"
    echo "ok: $name: $got"
}

# rx TEXT: TEXT as an extended regular expression that matches it alone
rx() {
    sed 's/[][\.*^$+?(){}|/]/\\&/g' <<< "$1"
}

# Without any X display: the message reaches stdout
good_track
(unset DISPLAY; cd "$TRACK" && exec "$TRACKVIEW" > "$WORK/stdout" 2> "$WORK/stderr") && status=0 || status=$?
[ "$status" = 1 ] || fail "no display: exit status $status (want 1)"
[ "$(cat "$WORK/stdout")" = "Allegro could not start: no X display could be opened (DISPLAY is not set)" ] ||
    fail "no display: stdout is: $(cat "$WORK/stdout")"
echo "ok: no display: $(cat "$WORK/stdout")"

start_xvfb 24

good_track
rm "$TRACK/Maps/race.bmp"
# a user in the wrong folder is also told, on a line of its own, where the viewer looks and where
# the example track is installed
: "${TRACKVIEW_EXAMPLE_TRACK:?the test needs the folder of the installed example track}"
expect_failure "heightmap missing" "$(rx "./Maps/race.bmp: file not found trackview reads Maps/race.bmp and \
Textures/texture_1.bmp from the current directory; installing trackview puts an example track to copy in \
$TRACKVIEW_EXAMPLE_TRACK.")"
[ "$(sed -n 1p "$MESSAGES")" = "./Maps/race.bmp: file not found" ] ||
    fail "heightmap missing: the first line is not the file and the reason alone: $(cat "$MESSAGES")"

good_track
rm "$TRACK/Textures/texture_1.bmp"
expect_failure "texture missing" "$(rx "./Textures/texture_1.bmp: file not found")"

# Not a missing file but one the viewer cannot read: named as what it is, not as "file not found"
good_track
rm "$TRACK/Maps/race.bmp"
mkdir "$TRACK/Maps/race.bmp"
expect_failure "heightmap a directory" "$(rx "./Maps/race.bmp: not a regular file: it is a directory")"

good_track
rm "$TRACK/Textures/texture_1.bmp"
ln -s texture_1.bmp "$TRACK/Textures/texture_1.bmp"
expect_failure "texture a link to itself" "$(rx "./Textures/texture_1.bmp: could not be read: Too many levels of symbolic links")"

# a track folder may come from anyone: a link in it that leads out of it is not followed, while
# one that stays inside it is
good_track
cp "$TRACK/Maps/race.bmp" "$WORK/elsewhere.bmp"
rm "$TRACK/Maps/race.bmp"
ln -s ../../elsewhere.bmp "$TRACK/Maps/race.bmp"
expect_failure "heightmap a link out of the track folder" \
    "$(rx "./Maps/race.bmp: not read: a symbolic link leads out of the working folder, to $(realpath "$WORK/elsewhere.bmp")")"

good_track
mv "$TRACK/Textures" "$TRACK/textures-of-today"
ln -s textures-of-today "$TRACK/Textures"
: > "$MESSAGES"
start_viewer
wait_for_window
press_escape_and_check_exit
[ -s "$MESSAGES" ] && fail "the viewer refused a link that stays in the track folder: $(cat "$MESSAGES")"
rm "$TRACK/Textures"
mv "$TRACK/textures-of-today" "$TRACK/Textures"
echo "ok: a link that stays in the track folder is followed"

# a folder this user may not search: root searches any folder
if [ "$(id -u)" != 0 ]; then
    good_track
    chmod 0 "$TRACK/Maps"
    expect_failure "heightmap in a folder that may not be searched" "$(rx "./Maps/race.bmp: could not be read: Permission denied")"
    chmod 755 "$TRACK/Maps"
else
    echo "left out: the viewer in a folder it may not search: root may search any folder (the suite run as a user has it)"
fi

good_track
printf 'GIF89a\001\000\001\000 this is a picture, but not a BMP' > "$TRACK/Maps/race.bmp"
expect_failure "heightmap not a BMP" "$(rx './Maps/race.bmp: not a BMP file: it does not start with "BM"')"

good_track
printf 'this is not a picture' > "$TRACK/Textures/texture_1.bmp"
expect_failure "texture not a BMP" "$(rx './Textures/texture_1.bmp: not a BMP file: it does not start with "BM"')"

# 46341 * 46341 alone passes 2^31 - 1: the far plane of the view cannot be worked out
good_track
make_grey_bmp "$TRACK/Maps/race.bmp" 46341 1 10
expect_failure "heightmap too wide for the view" "$(rx "./Maps/race.bmp: 46341x1 is too large for the view: ").*"

# no OpenGL takes a texture side over 32768 (Mesa's llvmpipe stops at 16384)
good_track
make_grey_bmp "$TRACK/Textures/texture_1.bmp" 32769 1 200
expect_failure "texture wider than OpenGL's largest" \
    "$(rx "./Textures/texture_1.bmp: 32769x1 is larger than this OpenGL's largest texture, ")[0-9]+"

# OpenGL hands back a texture name but drops its image, as when it runs out of memory
good_track
VIEWER_PRELOAD=$TRACKVIEW_DROP_TEXTURE_SHIM
expect_failure "texture image dropped by OpenGL" \
    "$(rx "./Textures/texture_1.bmp: OpenGL could not make a texture of this 8x8 image")"
VIEWER_PRELOAD=

stop_xvfb

# An 8-bit screen has no OpenGL visual: the window cannot open
start_xvfb 8
good_track
expect_failure "no OpenGL window" "$(rx "Could not open the 640x480 OpenGL window: ").+"

echo PASS
