# test_keys.sh -- under Wine, a held arrow key turns trackview.exe's view the way the same key
# turns the Linux viewer's, and Escape ends the program with status 0.
#
# The scene: a flat 51 x 51 heightmap at height 30 with a white texture. The eye starts at grid
# point (0, 0, 0) under this ceiling, looking toward the far corner: the ceiling fills the top of
# the window down to a V whose lowest point, the tip, is that corner. Each arrow key is held in
# turn on both systems, and the tip must move the same way on both (the distance depends on how
# many 20 ms ticks the hold covered, so only the direction is compared).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

KEYS=(Up Down Left Right)

source "$TRACKVIEW_SOURCE/tests/e2e/tip.sh"

# hold_arrows SYSTEM GRAB PRESS: holds each arrow key in turn, the picture taken with GRAB, the
# key pressed with PRESS KEY; writes "KEY DX DY" lines to $WORK/SYSTEM.moves
# NOTE: a press and release that fall between two ticks are never sampled: a picture that did
# not move at all is taken as a press not seen, and the key is held again (3 tries)
hold_arrows() {
    local system=$1 grab=$2 press=$3 key before after tries
    stable_picture "$grab" "$WORK/start.png"
    before=$(tip "$WORK/start.png")
    [ "$before" != none ] || fail "$system: no ceiling in the start-up picture"
    : > "$WORK/$system.moves"
    for key in "${KEYS[@]}"; do
        for tries in 1 2 3; do
            "$press" "$key"
            stable_picture "$grab" "$WORK/after.png"
            after=$(tip "$WORK/after.png")
            [ "$after" = "$before" ] || break
        done
        [ "$after" != none ] || fail "$system: $key turned the ceiling out of the window"
        awk -v k="$key" -v b="$before" -v a="$after" 'BEGIN {
            split(b, p, " "); split(a, q, " "); print k, q[1] - p[1], q[2] - p[2] }' >> "$WORK/$system.moves"
        before=$after
    done
    sed "s/^/$system: /" "$WORK/$system.moves"
}

linux_press() {
    xdotool mousemove 100 100 keydown "$1" sleep 0.3 keyup "$1"
}

wine_press() {
    xdotool keydown "$1" sleep 0.3 keyup "$1"
}

unpack_zip
track=$WORK/track
mkdir -p "$track/Maps" "$track/Textures"
convert -size 51x51 'xc:rgb(30,0,0)' -type truecolor BMP3:"$track/Maps/race.bmp"
convert -size 8x8 xc:white -type truecolor BMP3:"$track/Textures/texture_1.bmp"
cp "$track/Maps/race.bmp" "$APP/Maps/race.bmp"
cp "$track/Textures/texture_1.bmp" "$APP/Textures/texture_1.bmp"

linux_viewer_start "$track"
hold_arrows linux linux_picture linux_press
linux_viewer_stop

start_wine
start_viewer_exe
focus_viewer
hold_arrows windows wine_picture wine_press

# Same way: each move at least 2 pixels long on both systems, and the two directions within
# about 25 degrees of each other (cosine 0.9)
paste -d' ' "$WORK/linux.moves" "$WORK/windows.moves" | awk '{
    key = $1; lx = $2; ly = $3; wx = $5; wy = $6
    ll = sqrt(lx * lx + ly * ly); wl = sqrt(wx * wx + wy * wy)
    if (ll < 2 || wl < 2) { printf "%s: the tip moved %.1f px on Linux, %.1f px on Windows (want 2 or more)\n", key, ll, wl; bad = 1; next }
    c = (lx * wx + ly * wy) / (ll * wl)
    if (c < 0.9) { printf "%s: the tip moved (%+.1f, %+.1f) on Linux but (%+.1f, %+.1f) on Windows\n", key, lx, ly, wx, wy; bad = 1 }
} END { exit bad }' >&2 || fail "an arrow key turns the Windows view another way than the Linux one"
echo "ok: the arrow keys turn the view the same way on both"

press_escape_until_exit
[ "$EXE_STATUS" = 0 ] || fail "Escape ended trackview.exe with status $EXE_STATUS (want 0)"
echo "ok: Escape ends trackview.exe with status 0"

# Enter lists the heights, one box per point but the last column and row: a 3 x 2 heightmap
# gives two boxes, for (0, 0) and (1, 0); then the viewer goes on and Escape still ends it
convert -size 1x1 'xc:rgb(10,0,0)' -size 1x1 'xc:rgb(200,0,0)' -size 1x1 'xc:rgb(90,0,0)' +append \
    \( -size 3x1 'xc:rgb(50,0,0)' \) -append -type truecolor BMP3:"$APP/Maps/race.bmp"
start_viewer_exe
focus_viewer
# (a press swallowed by a loaded machine, as for the arrows, is pressed again: 3 tries)
for tries in 1 2 3; do
    wine_press Return
    poll_until 20 box_or_end 0 && break
done
wait_until 120 "the first height box" box_on_screen trackview
answer_boxes_while_running trackview 2
printf 'X: %d Y :%d \n hauteur : %d\n--\n' 0 0 10 1 0 200 > "$WORK/expected"
box_texts > "$WORK/boxes"
cmp -s "$WORK/boxes" "$WORK/expected" || fail "Enter: want the boxes $(cat "$WORK/expected"), got: $(cat "$WORK/boxes")"
echo "ok: Enter lists the heights in two boxes"
exe_running || fail "the viewer ended after the height listing (status $(cat "$EXE_STATUS_FILE"))"
focus_viewer
press_escape_until_exit
[ "$EXE_STATUS" = 0 ] || fail "Escape after the listing ended trackview.exe with status $EXE_STATUS (want 0)"
echo PASS
