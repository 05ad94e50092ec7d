# test_debian_root.sh -- scripts/debian-root, which makes the roots that CI tests Debian 13 in and
# that releases are built in: a run that fails gives its command's status, leaves no mount and no
# process behind and changes nothing in the kept root; the caller's environment does not reach
# the run, but for TRACKVIEW_* variables; a kept root serves the next run as it is, and is made
# anew when the packages asked for change, and with --current when the archive has a newer
# version of a package it holds; --user runs the command as a normal user with sudo rights, with a
# user's PATH, in a clone of its own.
set -euo pipefail
: "${TRACKVIEW_SOURCE:?the test needs the repository}"
PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH

WORK=$(mktemp -d /tmp/trackview-debian-root.XXXXXX)
ROOTS=$WORK/roots
SHARED=$WORK/shared                 # seen in the root as /shared
mkdir -p "$SHARED"
cleanup() {
    # a process the test failed to see ended is ended here, so that it keeps nothing busy
    pkill -9 -f -x 'sleep 4242' 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" = 0 ] || fail "debian-root needs root"
RELEASE=bookworm

# root ARGS...: debian-root on the test's root folder; its output in $OUT, its status in $STATUS
root() {
    STATUS=0
    "$TRACKVIEW_SOURCE/scripts/debian-root" --dir "$ROOTS" --bind "$SHARED:/shared" "$@" > "$WORK/out" 2>&1 ||
        STATUS=$?
    OUT=$(cat "$WORK/out")
}

# A run that fails: a process left running, a file written into the root, its own status
cat > "$SHARED/run.sh" <<'EOF'
sleep 4242 &
echo $! > /shared/sleeper-in-root
echo "written by the first run" > /left-behind
env > /shared/env
exit 3
EOF
FOO=bar TRACKVIEW_PASSED=yes root --no-clone "$RELEASE" sh /shared/run.sh
[ "$STATUS" = 3 ] || fail "a run whose command ends with 3 gave status $STATUS: $OUT"
grep -q "making a root of Debian $RELEASE" <<< "$OUT" || fail "the first run made no root: $OUT"
echo "ok: a failing run's status is its command's (3)"

mounts=$(findmnt -rn -o TARGET | grep -F "$ROOTS" || true)
[ -z "$mounts" ] || fail "mounts left after the run: $mounts"
echo "ok: no mount left under $ROOTS"

# the sleeper's number inside is its namespace's, not this machine's: it is found by its command
leftover=$(pgrep -f -x 'sleep 4242' || true)
[ -z "$leftover" ] || fail "a process the run started is still running: sleep 4242, process $(echo $leftover) of this machine"
[ "$(cat "$SHARED/sleeper-in-root")" -lt 100 ] ||
    fail "the run's processes are not numbered in a namespace of their own: the sleeper was $(cat "$SHARED/sleeper-in-root")"
echo "ok: no process of the run left (inside, the sleeper was process $(cat "$SHARED/sleeper-in-root") of the run's own)"

grep -qx 'TRACKVIEW_PASSED=yes' "$SHARED/env" || fail "TRACKVIEW_PASSED did not reach the run: $(cat "$SHARED/env")"
grep -q '^FOO=' "$SHARED/env" && fail "FOO of the caller reached the run"
echo "ok: the run's environment: $(cut -d= -f1 "$SHARED/env" | sort | paste -sd' ')"

# The next run gets the root as it was made: nothing of the last run, and no new root
root --no-clone "$RELEASE" sh -c '[ ! -e /left-behind ]'
[ "$STATUS" = 0 ] || fail "the second run saw the first run's file, or failed: $OUT"
grep -q "making a root" <<< "$OUT" && fail "the second run made the root anew: $OUT"
kept=$(ls -d "$ROOTS"/run.* 2>/dev/null | wc -l)
[ "$kept" = 1 ] || fail "want the failed run's changes kept (one run.* folder), have $kept"
echo "ok: the kept root serves the next run unchanged; the failed run's changes are kept for a look"

# Other packages asked for: the root is made anew, holding them
root --no-clone --include hello "$RELEASE" hello
[ "$STATUS" = 0 ] || fail "the root with hello: $OUT"
grep -q "making a root of Debian $RELEASE" <<< "$OUT" || fail "--include hello did not make the root anew: $OUT"
echo "ok: a root asked for with other packages is made anew"

# --current: a package older than the archive's (the root's record of it made older) remakes it
status_file=$ROOTS/base/var/lib/dpkg/status
sed -i '/^Package: hello$/,/^$/ s/^Version: .*/Version: 0.1-1/' "$status_file"
grep -A 10 '^Package: hello$' "$status_file" | grep -q '^Version: 0.1-1$' || fail "could not make hello look old"
root --no-clone --include hello "$RELEASE" true
grep -q "making a root" <<< "$OUT" && fail "without --current a root was made anew: $OUT"
root --no-clone --include hello --current "$RELEASE" sh -c 'dpkg-query -W -f "\${Version}" hello > /shared/hello'
[ "$STATUS" = 0 ] || fail "--current: $OUT"
grep -q "the archive has newer packages than the root of Debian $RELEASE: hello 0.1-1 -> " <<< "$OUT" ||
    fail "--current did not name hello as newer in the archive: $OUT"
grep -q "making a root of Debian $RELEASE" <<< "$OUT" || fail "--current did not make the root anew: $OUT"
[ "$(cat "$SHARED/hello")" != 0.1-1 ] || fail "--current: hello is still 0.1-1 in the root"
echo "ok: --current makes anew a root older than the archive (hello 0.1-1 -> $(cat "$SHARED/hello"))"

# --user: the command runs as that user, in its clone, with what a user's login gives and sudo
cat > "$SHARED/user.sh" <<'EOF'
{
    echo "user=$(id -un)"
    echo "path=$PATH"
    echo "home=$HOME"
    echo "pwd=$(pwd)"
    echo "owner=$(stat -c %U .)"
    echo "clean=$(git status --porcelain 2>&1 | wc -l)"
    echo "sudo=$(sudo -n id -un)"
} > /shared/user
EOF
chmod 1777 "$SHARED"
root --user alice --include hello "$RELEASE" sh /shared/user.sh
[ "$STATUS" = 0 ] || fail "--user alice: $OUT"
want="user=alice
path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
home=/home/alice
pwd=/build/trackview
owner=alice
clean=0
sudo=root"
[ "$(cat "$SHARED/user")" = "$want" ] || fail "--user alice: the run saw
$(cat "$SHARED/user")
want
$want"
echo "ok: --user alice runs as alice, with a user's PATH and HOME, in a clone of hers, and sudo gives root"
echo PASS
