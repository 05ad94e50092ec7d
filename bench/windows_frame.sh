#!/usr/bin/env bash
# windows_frame.sh -- frame time of the Windows viewer under Wine beside the Linux viewer, on the
# same tracks, measured the same way: the mean time from swap to swap over the frames shown
# between 10 and 15 s after the first one (Mesa's buffers grow over the first frames).
#   windows_frame.sh ZIP SIZE...
# A SIZE is a track of that many pixels a side made by make_bench_track (as in the frame
# benchmark). Environment: TRACKVIEW (the Linux viewer), FIRST_SWAP (libfirst_swap.so),
# MAKE_BENCH_TRACK, WORK (a scratch directory). Each system gets a private Xvfb at 24 bits.
# The Linux viewer's swaps come from the glXSwapBuffers shim; trackview.exe's from Wine's own
# trace of wglSwapBuffers, with Wine's timestamps (ms), so the Windows program runs unchanged.
# Prints one line per track:  SIZE LINUX_MS WINDOWS_MS
set -euo pipefail

zip=$1
shift
folder=$(basename "$zip" -windows-x64.zip)    # trackview-VERSION-windows-x64.zip holds trackview-VERSION/
FROM_MS=10000
TO_MS=15000

source "$(dirname "$0")/../scripts/xvfb.sh"
XVFB_PID=
cleanup_windows_frame() {
    [ -d "$WORK/wine/prefix" ] && WINEPREFIX=$WORK/wine/prefix wineserver -k 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup_windows_frame EXIT

# mean_frame_ms: reads "MS" lines (swap times in ms) and prints the mean swap to swap in the window
mean_frame_ms() {
    awk -v from=$FROM_MS -v to=$TO_MS 'NR == 1 { first = $1 } {
        t = $1 - first
        if (t >= from && t <= to) { if (n == 0) a = t; b = t; n++ } }
        END { if (n < 2) { print "nan"; exit } printf "%.1f", (b - a) / (n - 1) }'
}

# wait_for_ms FILE COMMAND: until COMMAND, reading FILE, prints a time past $TO_MS; 600 s at most
wait_past_window() {
    local tries=0
    until [ "$("$@" 2>/dev/null | awk -v to=$TO_MS 'NR == 1 { f = $1 } END { print ($1 - f > to) }')" = 1 ]; do
        tries=$((tries + 1))
        [ $tries -le 6000 ] || { echo "windows_frame.sh: no frame $TO_MS ms after the first within 600 s" >&2; exit 1; }
        sleep 0.1
    done
}

linux_swaps() {
    awk '$1 == "swap_ms" { print $2 }' "$WORK/linux-swaps.log"
}

windows_swaps() {
    # "1686.040:0024:trace:wgl:glxdrv_wglSwapBuffers (...)": seconds with ms
    awk -F: '/:trace:wgl:glxdrv_wglSwapBuffers/ { printf "%.0f\n", $1 * 1000 }' "$WORK/wine.trace"
}

# Linux: the bench's viewer with the shim, on its own Xvfb
start_private_xvfb 24 640x480 || { echo "windows_frame.sh: Xvfb did not start" >&2; exit 1; }
declare -A linux_ms
for size in "$@"; do
    dir=$WORK/track-$size
    mkdir -p "$dir/Maps" "$dir/Textures"
    "$MAKE_BENCH_TRACK" "$dir" "$size"
    rm -f "$WORK/linux-swaps.log"
    (cd "$dir" && TRACKVIEW_SWAP_LOG=$WORK/linux-swaps.log TRACKVIEW_SWAP_TIMES=1 LD_PRELOAD=$FIRST_SWAP \
        exec "$TRACKVIEW") > "$WORK/linux.out" 2>&1 &
    pid=$!
    wait_past_window linux_swaps
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    linux_ms[$size]=$(linux_swaps | mean_frame_ms)
done
kill "$XVFB_PID" 2>/dev/null || true
wait "$XVFB_PID" 2>/dev/null || true

# Windows: the zip's folder with the same track, on an 800x600 Wine virtual desktop (the
# program's own window, as a user sees it)
start_private_xvfb 24 800x600 || { echo "windows_frame.sh: Xvfb did not start" >&2; exit 1; }
export WINEPREFIX=$WORK/wine/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WORK/wine"
unzip -q -o "$zip" -d "$WORK/wine"
wineboot -i > "$WORK/wine/wineboot.log" 2>&1
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="Default"\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"Default"="800x600"\n' \
    > "$WORK/wine/desktop.reg"
wine regedit /S "$WORK/wine/desktop.reg"
wineserver -w
for size in "$@"; do
    cp "$WORK/track-$size/Maps/race.bmp" "$WORK/wine/$folder/Maps/race.bmp"
    cp "$WORK/track-$size/Textures/texture_1.bmp" "$WORK/wine/$folder/Textures/texture_1.bmp"
    wineserver -k 2>/dev/null || true
    wineserver -w
    (cd "$WORK/wine/$folder" && WINEDEBUG=-all,+timestamp,trace+wgl exec wine trackview.exe) \
        > "$WORK/wine.out" 2> "$WORK/wine.trace" &
    pid=$!
    wait_past_window windows_swaps
    wineserver -k 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "$size ${linux_ms[$size]} $(windows_swaps | mean_frame_ms)"
done
