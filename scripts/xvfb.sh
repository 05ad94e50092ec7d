# xvfb.sh -- sourced by scripts/screenshot, scripts/bench and the end-to-end tests: a private X server,
# waiting on what appears on it, and ending the viewer with Escape.

# start_private_xvfb [DEPTH] [WxH]: starts Xvfb on a display number nobody uses, sets XVFB_PID
# and exports DISPLAY; returns 1 if the server is not up within 10 s (XVFB_PID is set anyway).
start_private_xvfb() {
    local depth=${1:-24} size=${2:-640x480} numfile
    numfile=$(mktemp)

    # -noreset: a server that resets when its last client leaves refuses the next one meanwhile
    Xvfb -displayfd 9 -screen 0 "${size}x${depth}" -nolisten tcp -noreset 9>"$numfile" > /dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$numfile" ] && break
        sleep 0.1
    done
    if [ ! -s "$numfile" ]; then
        rm -f "$numfile"
        return 1
    fi
    export DISPLAY=":$(tr -d '\n' < "$numfile")"
    rm -f "$numfile"
}

# poll_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds (status 0) or
# SECONDS have passed (status 1)
poll_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# trackview_window_shown: a 640x480 window of a program called trackview is on the screen
trackview_window_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q '"trackview.*640x480'
}

# process_ended PID: the process has ended (gone, or a zombie not yet waited for)
process_ended() {
    [ ! -r "/proc/$1/stat" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]
}

# escape_until_ended PID SECONDS: holds Escape down, pointer over the viewer's window, until the
# process PID has ended, then lets it go; returns 1 if it has not ended within SECONDS
# NOTE: the viewer looks at the key once per turn of its loop, which takes a whole frame: a key
# held until the end is seen however slow the frames are, and however late the input thread
# takes the press
escape_until_ended() {
    local ended=0
    xdotool mousemove 100 100 keydown Escape
    poll_until "$2" process_ended "$1" || ended=1
    xdotool keyup Escape
    return "$ended"
}
