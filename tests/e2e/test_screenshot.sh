# test_screenshot.sh -- scripts/screenshot, the run of scripts/run without a display: with slow
# frames (a glXSwapBuffers shim) it saves the first finished frame and Escape, held down, ends
# the viewer; a frame that never comes within its wait is said so, with no picture and status
# 1; the bundled track is called so, any other track is named by its files.
# $1: the shim that delays every glXSwapBuffers by $TRACKVIEW_SWAP_DELAY_MS
source "$TRACKVIEW_E2E/lib.sh"
SCREENSHOT=$TRACKVIEW_SOURCE/scripts/screenshot
unset DISPLAY

# The viewer, each of its frames taking $TRACKVIEW_SWAP_DELAY_MS longer
export TRACKVIEW TRACKVIEW_SLOW_SWAP=$1
cat > "$WORK/slow-viewer" <<'EOF'
#!/bin/sh
LD_PRELOAD=$TRACKVIEW_SLOW_SWAP exec "$TRACKVIEW"
EOF
chmod +x "$WORK/slow-viewer"

# screenshot SECONDS ARGS...: scripts/screenshot in $TRACK, stopped after SECONDS; its stdout
# and stderr in $OUT and $ERR, its status in $STATUS
screenshot() {
    local seconds=$1
    shift
    STATUS=0
    (cd "$TRACK" && exec timeout "$seconds" "$SCREENSHOT" "$@") > "$WORK/out" 2> "$WORK/err" || STATUS=$?
    [ "$STATUS" != 124 ] || fail "scripts/screenshot $*: still running after $seconds s: $(cat "$WORK/out" "$WORK/err")"
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

# not_black PNG: the picture holds more than black
not_black() {
    [ "$(convert "$1" -format '%[max]' info:)" != 0 ]
}

# A track of the test's own, each frame 3 s: the picture, then Escape held until the viewer ends
make_solid_bmp "$TRACK/Maps/race.bmp" 16 16 8 8 8
make_solid_bmp "$TRACK/Textures/texture_1.bmp" 4 4 0 200 0
TRACKVIEW_SWAP_DELAY_MS=3000 screenshot 200 "$WORK/slow-viewer" "$WORK/slow.png"
[ "$STATUS" = 0 ] || fail "slow frames: status $STATUS: $OUT $ERR"
[[ $OUT == "Screenshot of the track in $TRACK/Maps/race.bmp and $TRACK/Textures/texture_1.bmp (first frame after "*" s): $WORK/slow.png" ]] ||
    fail "slow frames: stdout is \"$OUT\""
not_black "$WORK/slow.png" || fail "slow frames: the picture saved is black"
echo "ok: slow frames: $OUT"

# A frame that never comes within the wait: no picture, status 1, the viewer stopped
TRACKVIEW_SWAP_DELAY_MS=600000 screenshot 100 --wait 3 "$WORK/slow-viewer" "$WORK/never.png"
[ "$STATUS" = 1 ] || fail "no finished frame: status $STATUS (want 1): $OUT $ERR"
[[ $ERR == *"no finished frame within 3 s"* ]] || fail "no finished frame: stderr is \"$ERR\""
[ -z "$OUT" ] || fail "no finished frame: stdout is \"$OUT\""
[ ! -e "$WORK/never.png" ] || fail "no finished frame: a picture was saved"
echo "ok: no finished frame: $ERR"

# The bundled track, as the repository's last commit holds it, is called so
cp "$TRACKVIEW_SOURCE/Maps/race.bmp" "$TRACK/Maps/race.bmp"
cp "$TRACKVIEW_SOURCE/Textures/texture_1.bmp" "$TRACK/Textures/texture_1.bmp"
screenshot 200 "$TRACKVIEW" "$WORK/bundled.png"
[ "$STATUS" = 0 ] || fail "bundled track: status $STATUS: $OUT $ERR"
if git -C "$TRACKVIEW_SOURCE" show HEAD:Maps/race.bmp 2>/dev/null | cmp -s - "$TRACK/Maps/race.bmp" &&
   git -C "$TRACKVIEW_SOURCE" show HEAD:Textures/texture_1.bmp 2>/dev/null | cmp -s - "$TRACK/Textures/texture_1.bmp"; then
    [[ $OUT == "Screenshot of the bundled track (first frame after "*" s): $WORK/bundled.png" ]] ||
        fail "bundled track: stdout is \"$OUT\""
    echo "ok: bundled track: $OUT"
else
    echo "skipped: the bundled track's files differ from the last commit (or there is no git): $OUT"
fi

# A viewer that stops at start-up: its message on stderr, its status
rm "$TRACK/Maps/race.bmp"
screenshot 100 "$TRACKVIEW" "$WORK/missing.png"
[ "$STATUS" = 1 ] || fail "no heightmap: status $STATUS (want 1): $OUT $ERR"
[[ $ERR == *"trackview: ./Maps/race.bmp: file not found"* ]] || fail "no heightmap: stderr is \"$ERR\""
[ ! -e "$WORK/missing.png" ] || fail "no heightmap: a picture was saved"
echo "ok: no heightmap: status 1"
echo PASS
