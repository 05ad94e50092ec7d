# lib.sh -- shared by the package tests: the end-to-end helpers (a private folder, fail, the
# viewer on a private Xvfb) and the package that scripts/package made from this build.
# The test's environment names: TRACKVIEW_DEB, TRACKVIEW_VERSION, TRACKVIEW_COMMANDS (the user
# commands), TRACKVIEW_PROGRAMS (their files in this build), TRACKVIEW_EXAMPLE_TRACK (the
# example track's installed folder), TRACKVIEW_SOURCE, TRACKVIEW_E2E
source "${TRACKVIEW_E2E:?the package tests need the end-to-end helpers}/lib.sh"

DEB=$TRACKVIEW_DEB
[ -f "$DEB" ] || fail "no package $DEB: make it with scripts/package"
for program in $TRACKVIEW_PROGRAMS; do
    [ "$DEB" -nt "$program" ] || fail "$DEB is older than $program: make it again with scripts/package"
done

# field NAME: the package's control field NAME
field() {
    dpkg-deb -f "$DEB" "$1"
}

# A command that stops the test through set -e says which one it was
set -E
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
