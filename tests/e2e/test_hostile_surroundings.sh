# test_hostile_surroundings.sh -- trackview-unpack and trackview-check --save where the folder is
# not what it seems: a full or read-only file system, files this user may not write, a link where
# the output goes. Nothing is lost, nothing outside is touched, and the real reason is named with
# status 1. No display: messages are lines on stdout.
# The full and read-only cases run on a small tmpfs in a mount namespace of the test's own (as
# root, or as a user where user namespaces are allowed); the permission cases as a user other than
# root (as root: the user nobody). A case this machine cannot give is left out, with a line
# "left out: ..." that says which and why.
# $1: trackview-check
source "$TRACKVIEW_E2E/lib.sh"

CHECK=$1
unset DISPLAY
IMAGE=$TRACKVIEW_SOURCE/Maps/race.bmp

# run PROGRAM ARGS...: PROGRAM in the current folder, 20 s at most; output in $OUT and $ERR, its
# status in $STATUS
run() {
    STATUS=0
    timeout 20 "$@" > "$WORK/out" 2> "$WORK/err" || STATUS=$?
    [ "$STATUS" != 124 ] || fail "$*: still running after 20 s"
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

# expect NAME STATUS STDOUT STDERR: what the last run gave
expect() {
    [ "$STATUS" = "$2" ] && [ "$OUT" = "$3" ] && [ "$ERR" = "$4" ] || fail "$1: status $STATUS, stdout
$OUT
stderr
$ERR
want status $2, stdout
$3
stderr
$4"
    echo "ok: $1"
}

# only_files FOLDER NAME...: FOLDER holds these names and nothing else (no file left half-made)
only_files() {
    local got want
    got=$(cd "$1" && ls -A | LC_ALL=C sort)
    want=$(shift; printf '%s\n' "$@" | LC_ALL=C sort)
    [ "$got" = "$want" ] || fail "$1 holds: $(echo $got) (want: $(echo $want))"
}

printf 'C\001\002/AB/' > "$WORK/package"
COMPLETE=$(printf 'd\351but\nlecture\nmode OK 1 2\n47\nok\nposi 1\nposi 2\nAB')

# --- --save: whole or not at all, in an ordinary folder -----------------------------------------
SAVES=$WORK/saves
mkdir "$SAVES"
cd "$SAVES"
run "$CHECK" --save "$WORK/fresh.bmp" "$IMAGE"
[ "$STATUS" = 0 ] || fail "--save: status $STATUS: $ERR"
rm -f "$WORK/out" "$WORK/err"

# an existing file keeps its permissions, and no other file is left in its folder
printf 'old picture' > kept.bmp
chmod 640 kept.bmp
run "$CHECK" --save kept.bmp "$IMAGE"
[ "$STATUS" = 0 ] || fail "--save over kept.bmp: status $STATUS: $ERR"
cmp -s kept.bmp "$WORK/fresh.bmp" || fail "--save over kept.bmp: not the picture"
[ "$(stat -c %a kept.bmp)" = 640 ] || fail "--save over kept.bmp: its permissions became $(stat -c %a kept.bmp) (want 640)"
only_files "$SAVES" kept.bmp
echo "ok: --save replaces a file whole, keeps its permissions and leaves nothing beside it"

# a symbolic link is not followed: neither it nor what it points to changes
printf 'old picture' > "$WORK/target.bmp"
ln -s "$WORK/target.bmp" link.bmp
run "$CHECK" --save link.bmp "$IMAGE"
[ "$STATUS" = 1 ] && [ "$ERR" = "trackview-check: link.bmp: not replaced: it is a symbolic link" ] ||
    fail "--save onto a symbolic link: status $STATUS, stderr: $ERR"
[ -L link.bmp ] && [ "$(cat "$WORK/target.bmp")" = "old picture" ] || fail "--save onto a symbolic link changed it or its target"
rm link.bmp
only_files "$SAVES" kept.bmp
echo "ok: --save onto a symbolic link: $ERR"

# --- Full and read-only file systems -----------------------------------------------------------
# in_small_mount SCRIPT: SCRIPT run by bash in a mount namespace of its own where $WORK/small is
# an empty 128 KiB tmpfs; false when this machine gives no such namespace
namespace=()
if [ "$(id -u)" = 0 ]; then
    namespace=(unshare --mount --propagation private)
else
    namespace=(unshare --user --map-root-user --mount --propagation private)
fi
mkdir "$WORK/small"
if ! why=$("${namespace[@]}" sh -c 'mount -t tmpfs -o size=128k tmpfs "$1"' mounts "$WORK/small" 2>&1); then
    echo "left out: the full and read-only file system cases: no mount namespace with a tmpfs here (${namespace[*]}: $why)"
else
    in_small_mount() {
        "${namespace[@]}" env CHECK="$CHECK" UNPACK="$TRACKVIEW_UNPACK" IMAGE="$IMAGE" WORK="$WORK" \
            bash -euo pipefail -c 'mount -t tmpfs -o size=128k,mode=755 tmpfs "$WORK/small"; cd "$WORK/small"; '"$1" \
            > "$WORK/out" 2> "$WORK/err"
    }

    # --save on a full disk: the new file does not fit; the old one is whole, nothing else is left
    STATUS=0
    in_small_mount '
        printf "old picture" > old.bmp
        dd if=/dev/zero of=filler bs=1k 2> /dev/null || true
        status=0; timeout 20 "$CHECK" --save saved.bmp "$IMAGE" > /dev/null 2> "$WORK/said" || status=$?
        echo "new: $status $(cat "$WORK/said"); left: $(ls -A | tr "\n" " ")"
        status=0; timeout 20 "$CHECK" --save old.bmp "$IMAGE" > /dev/null 2> "$WORK/said" || status=$?
        echo "over old: $status $(cat "$WORK/said"); old.bmp: $(cat old.bmp); left: $(ls -A | tr "\n" " ")"' || STATUS=$?
    want="new: 1 trackview-check: saved.bmp: could not be written: No space left on device; left: filler old.bmp 
over old: 1 trackview-check: old.bmp: could not be written: No space left on device; old.bmp: old picture; left: filler old.bmp "
    [ "$STATUS" = 0 ] && [ "$(cat "$WORK/out")" = "$want" ] || fail "--save on a full disk (status $STATUS): $(cat "$WORK/out" "$WORK/err")
want
$want"
    echo "ok: --save on a full disk: status 1, \"No space left on device\", the old file whole and nothing left beside it"

    # a read-only file system: the reader names both outputs and reads nothing; --save refuses
    STATUS=0
    in_small_mount '
        mkdir unpack
        printf "old picture" > unpack/race.bmp
        cp "$WORK/fresh.bmp" out.bmp
        mount -o remount,ro "$WORK/small"
        status=0; timeout 20 "$UNPACK" "$WORK/package" > "$WORK/said" 2>&1 || status=$?
        echo "unpack: $status"; cat "$WORK/said"
        status=0; timeout 20 "$CHECK" --save out.bmp "$IMAGE" > /dev/null 2> "$WORK/said" || status=$?
        echo "save: $status"; cat "$WORK/said"
        echo "race.bmp: $(cat unpack/race.bmp); $(ls -A unpack | tr "\n" " ")"; cmp out.bmp "$WORK/fresh.bmp"' || STATUS=$?
    want='unpack: 1
track package "'$WORK'/package" not read: ./unpack/race.bmp: could not be written: Read-only file system
track package "'$WORK'/package" not read: ./unpack/texture.bmp: could not be written: Read-only file system
save: 1
trackview-check: out.bmp: could not be written: Read-only file system
race.bmp: old picture; race.bmp '
    [ "$STATUS" = 0 ] && [ "$(cat "$WORK/out")" = "$want" ] || fail "a read-only file system (status $STATUS): $(cat "$WORK/out" "$WORK/err")
want
$want"
    echo "ok: a read-only file system: both outputs named, the package not read, --save refused, nothing changed"
fi

# --- Files this user may not write ----------------------------------------------------------------
# as_user COMMAND...: COMMAND as a user other than root: this one, or nobody when this is root
USER_WORK=$(mktemp -d /tmp/trackview-e2e-user.XXXXXX)
trap 'rm -rf "$USER_WORK"; cleanup' EXIT
chmod 755 "$USER_WORK"
as_user=()
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
if ! why=$("${as_user[@]}" "$CHECK" --version 2>&1); then
    echo "left out: the permission cases: the user cannot run trackview-check here (${as_user[*]}: $why)"
else
    mkdir "$USER_WORK/unpack"
    printf 'old picture' > "$USER_WORK/unpack/race.bmp"
    cp "$WORK/fresh.bmp" "$USER_WORK/out.bmp"
    cp "$WORK/package" "$USER_WORK/package"
    [ ${#as_user[@]} = 0 ] || chown -R nobody:nogroup "$USER_WORK"
    chmod 444 "$USER_WORK/unpack/race.bmp" "$USER_WORK/out.bmp"
    cd "$USER_WORK"
    run "${as_user[@]}" "$TRACKVIEW_UNPACK" package
    expect "unpack, an output this user may not write" 1 \
        'track package "package" not read: ./unpack/race.bmp: could not be written: Permission denied' ""
    [ "$(cat unpack/race.bmp)" = "old picture" ] && [ ! -e unpack/texture.bmp ] ||
        fail "unpack, an output this user may not write: the outputs changed: $(ls -l unpack)"
    run "${as_user[@]}" "$CHECK" --save out.bmp "$IMAGE"
    [ "$STATUS" = 1 ] && [ "$ERR" = "trackview-check: out.bmp: could not be written: Permission denied" ] ||
        fail "--save onto a file this user may not write: status $STATUS, stderr: $ERR"
    cmp -s out.bmp "$WORK/fresh.bmp" && [ "$(stat -c %a out.bmp)" = 444 ] || fail "--save changed a file it refused"
    echo "ok: a file this user may not write: the reader names it and reads nothing; --save refuses it"
fi

echo PASS
