# test_release.sh -- the same commit gives the same release, byte for byte: two fresh clones of the
# repository's HEAD, in folders of different names and lengths, each make the release with
# scripts/release, the second after the first has ended and with another umask, locale and time
# zone. Every file of the two dist/ folders must be the same; a file that differs is named, with
# the first byte that differs and diffoscope's account of the difference, and both dist/ folders
# are kept in a folder failed.* of the folder ctest runs the test in (build-release/).
# NOTE: each release builds everything afresh, Allegro's cross-build included; only Allegro's
# source tarball is handed from one clone to the next (scripts/build-windows checks its SHA-256).
# The clones are in /tmp and /var/tmp, one on each side of /usr, where the system's libraries are:
# a linker that orders what it reads by path gives different programs there.
set -euo pipefail
: "${TRACKVIEW_SOURCE:?the release test needs the repository}"

WORK=$(mktemp -d /tmp/trackview-release.XXXXXX)
WORK2=$(mktemp -d /var/tmp/trackview-release-second.XXXXXX)
trap 'rm -rf "$WORK" "$WORK2"' EXIT
FIRST=$WORK/a
SECOND=$WORK2/the-second-clone-of-the-same-commit

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

commit=$(git -C "$TRACKVIEW_SOURCE" rev-parse HEAD)
# Each release takes its time from its own clone's commit, and builds in its own clone
unset SOURCE_DATE_EPOCH TRACKVIEW_WINDOWS_BUILD

# clone DIR: a fresh clone of the commit in DIR
clone() {
    { git clone -q "$TRACKVIEW_SOURCE" "$1" && git -C "$1" checkout -q --detach "$commit"; } > "$WORK/clone.log" 2>&1 ||
        fail "could not clone $TRACKVIEW_SOURCE into $1: $(cat "$WORK/clone.log")"
}

# hand_download FROM TO: Allegro's source tarball that FROM's build-windows downloaded, if any, to TO's
hand_download() {
    local tarball
    mkdir -p "$2/build-windows/allegro/download"
    for tarball in "$1"/build-windows/allegro/download/*.tar.gz; do
        [ -f "$tarball" ] && cp "$tarball" "$2/build-windows/allegro/download/"
    done
    return 0
}

# release DIR UMASK VAR=VALUE...: scripts/release in DIR with that umask and environment
release() {
    local dir=$1 mask=$2 started=$SECONDS
    shift 2
    (cd "$dir" && umask "$mask" && env "$@" scripts/release) > "$dir.log" 2>&1 || {
        tail -n 40 "$dir.log" >&2
        fail "scripts/release failed in $dir (the end of its output is above)"
    }
    echo "ok: release in $dir ($*, umask $mask): $((SECONDS - started)) s"
}

clone "$FIRST"
hand_download "$TRACKVIEW_SOURCE" "$FIRST"
release "$FIRST" 022 LC_ALL=C TZ=HST10
(umask 077 && clone "$SECOND")
hand_download "$FIRST" "$SECOND"
release "$SECOND" 077 LC_ALL=C.UTF-8 TZ=LINT-14

# Both dist/ folders hold exactly the release's three files, and their checksums hold
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$FIRST/build-package/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $FIRST/build-package/CMakeCache.txt"
want="SHA256SUMS
trackview-$version-windows-x64.zip
trackview_${version}_$(dpkg --print-architecture).deb"
for dir in "$FIRST" "$SECOND"; do
    got=$(cd "$dir/dist" && ls -A | LC_ALL=C sort)
    [ "$got" = "$want" ] || fail "$dir/dist holds: $(echo $got) (want: $(echo $want))"
    (cd "$dir/dist" && sha256sum --quiet -c SHA256SUMS) > "$WORK/sums.log" 2>&1 ||
        fail "sha256sum -c SHA256SUMS fails in $dir/dist: $(cat "$WORK/sums.log")"
done
echo "ok: each dist/ holds $(echo $want), and sha256sum -c SHA256SUMS passes in it"

# The same bytes, file by file: the package and the zip first, whose differences SHA256SUMS repeats
differ=
for name in $(grep -v '^SHA256SUMS$' <<< "$want") SHA256SUMS; do
    a=$FIRST/dist/$name
    b=$SECOND/dist/$name
    cmp -s "$a" "$b" && continue
    differ="$differ $name"
    echo "FAIL: $name differs between the two releases: $(cmp "$a" "$b" 2>&1 | head -n 1)" >&2
    if command -v diffoscope > /dev/null; then
        echo "diffoscope $name (first 60 lines):" >&2
        diffoscope --no-progress --text - --max-text-report-size 20000 "$a" "$b" 2>&1 | head -n 60 >&2 || true
    fi
done
if [ -n "$differ" ]; then
    kept=$(mktemp -d "$PWD/failed.XXXXXX")
    cp -r "$FIRST/dist" "$kept/first"
    cp -r "$SECOND/dist" "$kept/second"
    fail "the two releases differ in:$differ (both dist/ folders are in $kept)"
fi
echo "ok: the two releases are the same, byte for byte:"
cat "$FIRST/dist/SHA256SUMS"
echo PASS
