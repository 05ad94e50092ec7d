# lib.sh -- shared pieces of the end-to-end tests: a private Xvfb, a track directory,
# a recording message box, the viewer, screenshots, keys, and waiting for each of them.
# Source it from a test script; the test's environment names the programs:
#   TRACKVIEW, TRACKVIEW_UNPACK, TRACKVIEW_SOURCE (the repository), TRACKVIEW_E2E (this folder),
#   TRACKVIEW_VIEWER_LOG_SHIM (the shim that logs the viewer's frames and the key events it takes)
# Every wait has a deadline, and a test that passes it fails with what did not come.
set -euo pipefail

WORK=$(mktemp -d /tmp/trackview-e2e.XXXXXX)
TRACK=$WORK/track                  # working directory of the programs under test
MESSAGES=$WORK/messages            # what the stand-in xmessage was asked to show
FRAMES=$WORK/frames                # one line per frame the viewer has shown: when
KEYS=$WORK/keys                    # one line per key event the viewer has taken from X
XVFB_PID=
VIEWER_PID=

mkdir -p "$TRACK/Maps" "$TRACK/Textures" "$TRACK/unpack" "$WORK/bin"

cleanup() {
    [ -n "$VIEWER_PID" ] && kill -9 "$VIEWER_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Stand-in for xmessage, first in PATH: appends the text it was given (its last argument)
# to $MESSAGES followed by a line "--", and answers OK (101) as the real box does.
# With $XMESSAGE_GATE set to a folder, box number N (counted from 1 in $MESSAGES) waits for a
# file N (or a file "all") in that folder before it answers, so that a test decides when each
# box is dismissed;
# it gives up after 120 s so that a failed test cannot leave the viewer waiting for ever.
# With $XMESSAGE_WINDOWS set to a file, it appends to it how many 640x480 trackview windows are
# mapped while the box is shown.
cat > "$WORK/bin/xmessage" <<'EOF'
#!/bin/bash
for last; do :; done
printf '%s\n--\n' "$last" >> "$XMESSAGE_LOG"
if [ -n "${XMESSAGE_WINDOWS:-}" ]; then
    mapped=0
    for id in $(xwininfo -root -tree | awk '/"trackview".* 640x480\+/ { print $1 }'); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && mapped=$((mapped + 1))
    done
    echo "$mapped" >> "$XMESSAGE_WINDOWS"
fi
if [ -n "${XMESSAGE_GATE:-}" ]; then
    n=$(grep -c '^--$' "$XMESSAGE_LOG")
    deadline=$((SECONDS + 120))
    until [ -e "$XMESSAGE_GATE/$n" ] || [ -e "$XMESSAGE_GATE/all" ] || [ $SECONDS -ge $deadline ]; do
        sleep 0.02
    done
fi
exit 101
EOF
chmod +x "$WORK/bin/xmessage"
export XMESSAGE_LOG=$MESSAGES
export PATH="$WORK/bin:$PATH"

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# wait_until SECONDS WHAT COMMAND...: until COMMAND succeeds; fails with "WHAT" after SECONDS
wait_until() {
    local seconds=$1 what=$2
    shift 2
    poll_until "$seconds" "$@" || fail "$what (waited $seconds s)"
}

# start_xvfb [DEPTH] [WxH]: a private X server on a free display; exports DISPLAY
start_xvfb() {
    start_private_xvfb "$@" || fail "Xvfb did not start"
}

# stop_xvfb: ends the private X server
stop_xvfb() {
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}

# make_bmp OUT W H PIXELS: a 24-bit BMP (40-byte header, bottom-up rows) from
# "r,g,b" triples given row by row, top row first, separated by spaces
make_bmp() {
    local out=$1 w=$2 h=$3
    shift 3
    local ppm=$WORK/make_bmp.ppm
    {
        printf 'P6\n%d %d\n255\n' "$w" "$h"
        local p
        for p in $*; do
            printf "$(printf '\\%03o\\%03o\\%03o' ${p//,/ })"
        done
    } > "$ppm"
    convert "$ppm" -type truecolor BMP3:"$out"
}

# make_solid_bmp OUT W H R G B: a w x h BMP of one colour
make_solid_bmp() {
    convert -size "$2x$3" "xc:rgb($4,$5,$6)" -type truecolor BMP3:"$1"
}

# le16 N / le32 N: N as little-endian bytes
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# make_grey_bmp OUT W H LEVEL: a 24-bit BMP of one grey level written directly, for sizes
# beyond ImageMagick's limits
make_grey_bmp() {
    local out=$1 w=$2 h=$3 level=$4
    local row=$(( (w * 3 + 3) / 4 * 4 ))
    {
        printf 'BM'; le32 $((54 + row * h)); le32 0; le32 54
        le32 40; le32 "$w"; le32 "$h"; le16 1; le16 24; le32 0; le32 $((row * h)); le32 2835; le32 2835; le32 0; le32 0
    } > "$out"
    head -c $((row * h)) /dev/zero | tr '\0' "$(printf '\\%03o' "$level")" >> "$out"
}

# start_viewer: runs the viewer in $TRACK, logging its frames in $FRAMES and its key events in
# $KEYS (and with the shims in $VIEWER_PRELOAD loaded too); its output goes to $WORK/stdout and
# $WORK/stderr
VIEWER_PRELOAD=
start_viewer() {
    : > "$FRAMES"
    : > "$KEYS"
    (cd "$TRACK" && TRACKVIEW_FRAME_LOG=$FRAMES TRACKVIEW_KEY_LOG=$KEYS \
        LD_PRELOAD="$TRACKVIEW_VIEWER_LOG_SHIM${VIEWER_PRELOAD:+ $VIEWER_PRELOAD}" \
        exec "$TRACKVIEW" > "$WORK/stdout" 2> "$WORK/stderr") &
    VIEWER_PID=$!
}

# viewer_running: the viewer has not ended (a process that ended but was not waited for is a
# zombie, state Z)
viewer_running() {
    [ -n "$VIEWER_PID" ] && ! process_ended "$VIEWER_PID"
}

viewer_ended() {
    ! viewer_running
}

# frames: how many frames the viewer has shown
frames() {
    wc -l < "$FRAMES"
}

# frames_reached N: the viewer has shown N frames in all, or has ended
frames_reached() {
    [ "$(frames)" -ge "$1" ] || viewer_ended
}

# wait_for_frames N [SECONDS]: until the viewer has shown N more frames than now
wait_for_frames() {
    wait_until "${2:-60}" "the viewer did not show $1 more frames" frames_reached $(( $(frames) + $1 ))
    viewer_running || fail "the viewer ended while frames were awaited: $(cat "$WORK/stdout" "$WORK/stderr")"
}

# window_or_end: the viewer's window is shown, or the viewer has ended
window_or_end() {
    trackview_window_shown || viewer_ended
}

# wait_for_window [SECONDS]: until the viewer's 640x480 window is mapped and shows its frames
wait_for_window() {
    wait_until "${1:-30}" "no 640x480 trackview window" window_or_end
    viewer_running || fail "viewer ended before its window was shown: $(cat "$WORK/stdout" "$WORK/stderr")"
    # the second swap has returned: the first frame is on the screen
    wait_for_frames 2 "${1:-30}"
}

# wait_for_exit [SECONDS]: waits for the viewer to end and sets VIEWER_STATUS to its exit
# status, or to "running" if it has not ended in time (it is then killed)
VIEWER_STATUS=
wait_for_exit() {
    if ! poll_until "${1:-20}" viewer_ended; then
        kill -9 "$VIEWER_PID" 2>/dev/null || true
        wait "$VIEWER_PID" 2>/dev/null || true
        VIEWER_PID=
        VIEWER_STATUS=running
        return
    fi
    VIEWER_STATUS=0
    wait "$VIEWER_PID" || VIEWER_STATUS=$?
    VIEWER_PID=
}

# key_events: how many key events the viewer has taken from X so far
key_events() {
    wc -l < "$KEYS"
}

# released_since LINE KEY...: after line LINE of the key log, the viewer has taken a press of
# each KEY and, last for that key, its release
released_since() {
    local line=$1 k
    shift
    for k; do
        awk -v from="$line" -v k="$k" 'NR > from && $3 == k { last = $2; if ($2 == "press") pressed = 1 }
            END { exit !(pressed && last == "release") }' "$KEYS" || return 1
    done
}

# hold_keys SECONDS KEY...: holds the keys (xdotool names) together for that long, pointer over
# the window, and waits until the viewer has taken every release: from then on the viewer
# sees the keys up, whatever its input thread's delay
# NOTE: one xdotool process for the whole press, so the hold does not stretch under load
hold_keys() {
    local seconds=$1 line k down=() up=()
    shift
    for k; do
        down+=(keydown "$k")
        up+=(keyup "$k")
    done
    line=$(key_events)
    xdotool mousemove 100 100 "${down[@]}" sleep "$seconds" "${up[@]}"
    poll_until 30 released_since "$line" "$@" ||
        fail "the viewer was not told of $* going down and up within 30 s: $(tail -n 5 "$KEYS")"
}

# hold_key KEY SECONDS: holds one key (see hold_keys)
hold_key() {
    hold_keys "$2" "$1"
}

# press_escape_and_check_exit: Escape ends the viewer with status 0 (pressed again while the
# viewer has not seen it, for 30 s at most)
press_escape_and_check_exit() {
    escape_until_ended "$VIEWER_PID" 30 || true
    wait_for_exit 1
    [ "$VIEWER_STATUS" != running ] || fail "Escape pressed for 30 s: the viewer is still running"
    [ "$VIEWER_STATUS" = 0 ] || fail "Escape ended the viewer with status $VIEWER_STATUS (want 0)"
}

# screenshot FILE: the whole screen
screenshot() {
    import -window root "$1"
}

# stable_picture FILE: a screenshot of a picture that no longer changes: two screenshots in a
# row, with two frames or more drawn between them, are the same
stable_picture() {
    local file=$1 deadline=$((SECONDS + 60))
    screenshot "$file.before.ppm"
    while :; do
        wait_for_frames 2
        screenshot "$file.after.ppm"
        cmp -s "$file.before.ppm" "$file.after.ppm" && break
        [ $SECONDS -lt $deadline ] || fail "the picture still changes after 60 s"
        mv "$file.after.ppm" "$file.before.ppm"
    done
    convert "$file.after.ppm" "$file"
    rm -f "$file.before.ppm" "$file.after.ppm"
}

# boxes: how many message boxes have been shown
boxes() {
    if [ -f "$MESSAGES" ]; then
        grep -c '^--$' "$MESSAGES" || true
    else
        echo 0
    fi
}

# box N: the text of box N, its lines trimmed and joined by single spaces
box() {
    awk -v n="$1" '/^--$/ { k++; next }
        k == n - 1 && NF { gsub(/^ +| +$/, ""); printf "%s%s", sep, $0; sep = " " }
        END { print "" }' "$MESSAGES"
}

# boxes_shown N: N message boxes or more have been shown in all
boxes_shown() {
    [ "$(boxes)" -ge "$1" ]
}

# wait_for_boxes N [SECONDS]: until N message boxes have been shown in all
wait_for_boxes() {
    poll_until "${2:-30}" boxes_shown "$1" ||
        fail "only $(boxes) of $1 message boxes after ${2:-30} s: $(cat "$MESSAGES" 2>/dev/null)"
}

# press_until_box KEY: holds KEY down until one more message box has been shown (30 s at
# most), then lets it go
press_until_box() {
    local want=$(( $(boxes) + 1 ))
    xdotool mousemove 100 100 keydown "$1"
    if ! poll_until 30 boxes_shown "$want"; then
        xdotool keyup "$1"
        fail "$1 held for 30 s: no message box"
    fi
    xdotool keyup "$1"
}
