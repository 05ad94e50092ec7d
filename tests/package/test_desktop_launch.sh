# test_desktop_launch.sh -- the package's menu entry started as a desktop starts it, by gtk-launch
# (by its id) and by gio launch (by its file), on a private 640x480 Xvfb, with the package's files
# laid over /usr by a read-only overlay in a mount namespace of the test's own: nothing is
# installed on this machine, and the example track cannot be written to. Each time, the launcher
# runs /usr/bin/trackview in the example track (the entry's Path), its 640x480 window has the
# class the entry names (StartupWMClass), its first finished frame is docs/trackview.png pixel for
# pixel, and Escape ends it with status 0.
# The namespace: run as root, a mount and PID namespace; as another user, the same inside a user
# namespace of the test's own, or through sudo where that is refused (in a chroot, say); where
# neither can be had, the test is skipped with a line that says why. The viewer's parent is the
# launcher, which ends at once: the first process of the PID namespace (a few lines of perl) takes
# it over when it ends and writes down its exit status.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# --- inside the namespace: /usr holds the package, DISPLAY the private Xvfb --------------------------
if [ "${1:-}" = --inside ]; then
    mount -t overlay trackview-package -o "lowerdir=$2/usr:/usr" /usr ||
        fail "could not lay the package over /usr"
    ENTRY=/usr/share/applications/$TRACKVIEW_APP_ID.desktop
    [ -f "$ENTRY" ] || fail "no $ENTRY once the package is laid over /usr"
    # only the package's entries and the system's are seen, and no desktop's own rules apply
    export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/.local/share XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_DIRS=/usr/share
    unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    key() {
        sed -n "s/^$1=//p" "$ENTRY" | head -n 1
    }
    class=$(key StartupWMClass)

    # viewer_pid: the viewer's process, started from /usr/bin/trackview, if one runs
    viewer_pid() {
        local proc
        for proc in /proc/[0-9]*; do
            [ "$(readlink "$proc/exe" 2> /dev/null)" = /usr/bin/trackview ] && { echo "${proc#/proc/}"; return 0; }
        done
        return 1
    }
    # exit_status PID: the viewer's exit status, once the first process has taken it
    exit_status() {
        awk -v p="$1" '$1 == p { print $2; found = 1 } END { exit !found }' "$TRACKVIEW_REAPED"
    }
    window_or_end() {
        trackview_window_shown || process_ended "$VIEWER"
    }
    # finished_frame FILE: two screenshots in a row are the same, and not black (the window
    # before its first frame): a finished frame, which the viewer draws again and again
    finished_frame() {
        import -window root "$WORK/b.ppm"
        if cmp -s "$WORK/a.ppm" "$WORK/b.ppm" && [ "$(convert "$WORK/b.ppm" -format '%[max]' info:)" != 0 ]; then
            convert "$WORK/b.ppm" "$1"
            return 0
        fi
        mv "$WORK/b.ppm" "$WORK/a.ppm"
        return 1
    }

    for launcher in gtk-launch gio; do
        case $launcher in
            gtk-launch) launch=(gtk-launch "$TRACKVIEW_APP_ID") ;;
            gio) launch=(gio launch "$ENTRY") ;;
        esac
        : > "$MESSAGES"
        timeout 60 "${launch[@]}" > "$WORK/launcher.out" 2>&1 || fail "${launch[*]}: status $?: $(cat "$WORK/launcher.out")"
        wait_until 30 "${launch[*]} started no /usr/bin/trackview" viewer_pid > /dev/null
        VIEWER=$(viewer_pid)
        cwd=$(readlink "/proc/$VIEWER/cwd" || true)
        [ "$cwd" = "$TRACKVIEW_EXAMPLE_TRACK" ] ||
            fail "${launch[*]} started the viewer in '$cwd', not the example track $TRACKVIEW_EXAMPLE_TRACK"
        wait_until 30 "no 640x480 trackview window after ${launch[*]}" window_or_end
        window=$(xwininfo -root -tree | awk '/"trackview".* 640x480\+/ { print $1; exit }')
        if process_ended "$VIEWER" || [ -z "$window" ]; then
            wait_until 10 "the exit status of the viewer that ${launch[*]} started" exit_status "$VIEWER" > /dev/null
            fail "the viewer that ${launch[*]} started in $cwd ended with status $(exit_status "$VIEWER") instead of showing its window: $(cat "$MESSAGES")"
        fi
        wm_class=$(xprop -id "$window" WM_CLASS)
        [ "$wm_class" = "WM_CLASS(STRING) = \"$class\", \"$class\"" ] ||
            fail "the viewer's window has $wm_class, the entry's StartupWMClass is $class"

        shot=$WORK/$launcher.png
        import -window root "$WORK/a.ppm"
        wait_until 60 "a finished frame from the viewer that ${launch[*]} started" finished_frame "$shot"
        differ=$(compare -metric AE "$shot" "$TRACKVIEW_SOURCE/docs/trackview.png" "$WORK/diff.png" 2>&1 || true)
        if [ "$differ" != 0 ]; then
            kept=$(mktemp -d "$PWD/failed.XXXXXX")
            cp "$shot" "$WORK/diff.png" "$kept/"
            fail "the viewer that ${launch[*]} started drew a picture other than docs/trackview.png: $differ pixels differ ($(basename "$shot") and diff.png are in $kept)"
        fi

        escape_until_ended "$VIEWER" 30 || fail "Escape held for 30 s: the viewer that ${launch[*]} started still runs"
        wait_until 10 "the exit status of the viewer that ${launch[*]} started" exit_status "$VIEWER" > /dev/null
        [ "$(exit_status "$VIEWER")" = 0 ] || fail "Escape ended the viewer with status $(exit_status "$VIEWER") (want 0)"
        [ -s "$MESSAGES" ] && fail "the viewer showed a message: $(cat "$MESSAGES")"
        echo "ok: ${launch[*]}: /usr/bin/trackview in $cwd, window class $class, the picture of docs/trackview.png (0 pixels differ), Escape ended it with 0"
    done
    exit 0
fi

# --- outside: the package unpacked, the X server, and the namespace ----------------------------------
ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
chmod 755 "$WORK"
export TRACKVIEW_REAPED=$WORK/reaped
: > "$TRACKVIEW_REAPED"
chmod 666 "$TRACKVIEW_REAPED"
start_xvfb 24 640x480

# The first process of the PID namespace: runs the test and takes over every process left without
# a parent, writing down "PID STATUS" for each; its end ends every process in the namespace
reaper=(perl -e '
    my $test = fork() // die "fork: $!";
    if (!$test) { exec @ARGV or die "exec: $!" }
    while ((my $pid = waitpid(-1, 0)) > 0) {
        my $status = $? & 127 ? 128 + ($? & 127) : $? >> 8;
        exit $status if $pid == $test;
        open my $log, ">>", $ENV{TRACKVIEW_REAPED} or die "$ENV{TRACKVIEW_REAPED}: $!";
        print $log "$pid $status\n";
        close $log;
    }' --)
namespace=(unshare --mount --pid --fork --kill-child --mount-proc --propagation private)
probe=(sh -c 'mount -t overlay trackview-package -o "lowerdir=$1/usr:/usr" /usr' probe "$ROOT")
if [ "$(id -u)" = 0 ]; then
    runner=("${namespace[@]}")
elif unshare --user --map-root-user "${namespace[@]:1}" "${probe[@]}" > "$WORK/userns" 2>&1; then
    runner=(unshare --user --map-root-user "${namespace[@]:1}")
elif sudo -n "${namespace[@]}" "${probe[@]}" > "$WORK/sudo" 2>&1; then
    # sudo passes on none of the caller's variables: the test's own are given again
    passed=()
    while IFS= read -r -d '' variable; do
        case $variable in TRACKVIEW_*|DISPLAY=*|PATH=*) passed+=("$variable") ;; esac
    done < <(env -0)
    runner=(sudo -n env "${passed[@]}" "${namespace[@]}")
else
    echo "SKIP: the package cannot be laid over /usr here: no user namespace ($(head -n 1 "$WORK/userns")) and no sudo without a password ($(head -n 1 "$WORK/sudo"))"
    exit 77
fi
"${runner[@]}" "${reaper[@]}" bash "$0" --inside "$ROOT" || fail "the launches failed (status $?; what they said is above)"
echo PASS
