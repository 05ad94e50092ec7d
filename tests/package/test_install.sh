# test_install.sh -- the package installed and removed for real by dpkg, in a throw-away root
# (dpkg --root) inside this test's own folder: its dependencies are met by this machine, man
# finds every page, the commands answer --help and --version, the viewer copied out of the
# example track runs there under Xvfb and Escape ends it, a viewer started elsewhere names the
# installed example track, and removing the package leaves none of its files.
# NOTE: a root of its own, rather than this machine's /usr, so that the test can neither clash
# with a trackview installed here nor leave anything behind, and runs beside other tests.
# The programs run from the root use this machine's libraries, which Depends must name.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ROOT=$WORK/root
ADMIN=$ROOT/var/lib/dpkg
mkdir -p "$ADMIN/info" "$ADMIN/updates" "$ADMIN/triggers"
: > "$ADMIN/status"
as_root=()
[ "$(id -u)" = 0 ] || as_root=(fakeroot)

# dpkg_in_root ARGS...: dpkg on the throw-away root, its log kept there too
# NOTE: dpkg wants ldconfig and start-stop-daemon on its PATH, and they are in the sbin folders,
# which a user's PATH lacks
dpkg_in_root() {
    PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin "${as_root[@]}" dpkg --root="$ROOT" --log="$WORK/dpkg.log" "$@"
}

# The root's own database is empty: the dependencies are checked against this machine's, whose
# libraries the installed programs load
dpkg-checkbuilddeps -I -d "$(field Depends)" /dev/null 2> "$WORK/deps" ||
    fail "the package's dependencies are not met on this machine: $(cat "$WORK/deps")"
dpkg_in_root --force-depends --install "$DEB" > "$WORK/install.out" 2>&1 ||
    fail "dpkg --install failed: $(cat "$WORK/install.out")"
[ "$(dpkg-query --admindir="$ADMIN" -W -f '${Status} ${Version}' trackview)" = "install ok installed $TRACKVIEW_VERSION" ] ||
    fail "after dpkg --install: $(dpkg-query --admindir="$ADMIN" -W trackview 2>&1)"
echo "ok: installed in $ROOT"

# Every command is in bin/ and has a manual page that man finds and renders without a warning
for command in $TRACKVIEW_COMMANDS; do
    [ -x "$ROOT/usr/bin/$command" ] || fail "$command is not installed in /usr/bin"
    page=$(MANPATH=$ROOT/usr/share/man man -w "$command" 2>&1) || fail "man -w $command: $page"
    [ "$page" = "$ROOT/usr/share/man/man1/$command.1.gz" ] || fail "man -w $command found $page"
    warnings=$(MANPATH=$ROOT/usr/share/man MANWIDTH=80 man --warnings -E UTF-8 "$command" 2>&1 > /dev/null) ||
        fail "man $command failed: $warnings"
    [ -z "$warnings" ] || fail "man $command: $warnings"
    echo "ok: man -w $command: $page"
done

# The commands that take arguments answer --help and --version on stdout with status 0; the
# version is the package's
for command in $TRACKVIEW_COMMANDS; do
    [ "$command" = trackview ] && continue     # the viewer takes no arguments at all
    out=$("$ROOT/usr/bin/$command" --version 2> "$WORK/err") || fail "$command --version: status $?"
    [ "$out" = "$command $(field Version)" ] || fail "$command --version printed '$out' (want '$command $(field Version)')"
    "$ROOT/usr/bin/$command" --help > "$WORK/help" 2> "$WORK/err" || fail "$command --help: status $?"
    grep -q "^usage: $command " "$WORK/help" || fail "$command --help printed no usage line: $(cat "$WORK/help")"
    [ -s "$WORK/err" ] && fail "$command --help or --version wrote to stderr: $(cat "$WORK/err")"
    echo "ok: $command --version: $out"
done

# The installed example track is the bundled one, with its empty unpack/ folder
installed_track=$ROOT$TRACKVIEW_EXAMPLE_TRACK
for file in Maps/race.bmp Textures/texture_1.bmp; do
    cmp "$installed_track/$file" "$TRACKVIEW_SOURCE/$file" || fail "the installed $file is not the bundled track's"
done
[ -d "$installed_track/unpack" ] || fail "the installed example track has no unpack/ folder"

TRACKVIEW=$ROOT/usr/bin/trackview
start_xvfb 24

# Started in a folder without a track, the viewer names the installed example track
TRACK=$WORK/empty
mkdir -p "$TRACK"
start_viewer
wait_for_exit 20
[ "$VIEWER_STATUS" = 1 ] || fail "viewer without a track: exit status $VIEWER_STATUS (want 1)"
named=$(sed -n 's/.* example track to copy in \(\/.*\)\.$/\1/p' "$MESSAGES")
[ -n "$named" ] || fail "the viewer without a track names no example track: $(cat "$MESSAGES")"
[ -f "$ROOT$named/Maps/race.bmp" ] && [ -f "$ROOT$named/Textures/texture_1.bmp" ] ||
    fail "the viewer names $named as the example track, where the package installed none"
echo "ok: the viewer without a track names $named"

# The example track copied out, as a user starts a track of their own: the viewer runs in it
# and Escape ends it
TRACK=$WORK/my-track
cp -r "$ROOT$named" "$TRACK"
: > "$MESSAGES"
start_viewer
wait_for_window
press_escape_and_check_exit
[ -s "$MESSAGES" ] && fail "the viewer showed a message in the copied example track: $(cat "$MESSAGES")"
echo "ok: the viewer ran in a copy of the example track and Escape ended it with 0"
stop_xvfb

# Removing the package leaves none of its files or folders
dpkg_in_root --purge trackview > "$WORK/purge.out" 2>&1 || fail "dpkg --purge failed: $(cat "$WORK/purge.out")"
dpkg-query --admindir="$ADMIN" -W trackview > /dev/null 2>&1 &&
    fail "after dpkg --purge trackview is still known: $(dpkg-query --admindir="$ADMIN" -W trackview)"
left=$(dpkg-deb -c "$DEB" | awk '{ print $6 }' | while read -r path; do
    [ "$path" = ./ ] || [ ! -e "$ROOT/${path#./}" ] || echo "$path"
done)
[ -z "$left" ] || fail "left after dpkg --purge: $left"
echo "PASS"
