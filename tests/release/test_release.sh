# test_release.sh -- the same commit gives the same release, byte for byte, whoever makes it where:
#   1. a fresh clone of HEAD in /tmp makes the release with scripts/release, on one CPU, with one
#      umask, locale and time zone;
#   2. a second fresh clone, in /var/tmp, makes it again under Debian's reprotest, which varies what
#      it can on this machine (below) and compares the two releases with diffoscope. On a
#      difference the test names each file that differs, with the first byte that differs and
#      diffoscope's account, and keeps both releases in a folder failed.* of the folder ctest runs
#      the test in (build-release/);
#   3. the release's buildinfo says what made it: every package of the build root with the version
#      it holds (the installer's tools wixl, msitools and faketime among them), the root's Debian
#      release, the commit, its time and Allegro's source, and the checksums of the package, the
#      zip and the installer;
#   4. the package is installed with apt in a fresh root of Debian 12 and of Debian 13, where every
#      library the programs need resolves, trackview-check reads the example track and
#      trackview-unpack answers --version.
# reprotest's variations: the build path, the time (faketime), the umask, the locale, the time
# zone, the user and group (a user of the test's own, who asks for root through sudo as any user
# would) and HOME, the file order of the tree (disorderfs), the number of CPUs (the first release
# is made on one, the second on all), the kernel's name and personality (setarch), address space
# randomisation, the PATH and an environment variable of its own. Not the host and domain names,
# which reprotest changes only through a sudo rule of its own. Where the machine does not allow one,
# it is left out with a line "left out: ..." that says which and why: the user where sudo is not
# setuid root, the file order where the user that builds may not use FUSE.
# NOTE: each release builds everything afresh, Allegro's cross-build included, in the build root
# that scripts/release keeps in $TRACKVIEW_CACHE (made by the first release when it is not there).
set -euo pipefail
: "${TRACKVIEW_SOURCE:?the release test needs the repository}"
# root's tools (useradd, visudo) are in the sbin folders, which a user's PATH kept by sudo lacks
PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH
# NOTE: the repository may be a user's, and this test runs as root: git is told it is safe to read
git() { command git -c safe.directory='*' "$@"; }

WORK=$(mktemp -d /tmp/trackview-release.XXXXXX)
WORK2=$(mktemp -d /var/tmp/trackview-release-second.XXXXXX)
FIRST=$WORK/a
SECOND=$WORK2/the-second-clone-of-the-same-commit
BUILDER=trackview-release-test          # the other user reprotest builds as
SUDOERS=/etc/sudoers.d/$BUILDER
made_user=

cleanup() {
    if [ -n "$made_user" ]; then
        rm -f "$SUDOERS"
        userdel "$BUILDER" 2>/dev/null || true
    fi
    rm -rf "$WORK" "$WORK2"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" = 0 ] || fail "the release test makes build roots and a user of its own: run it as root"
for tool in reprotest disorderfs faketime sudo diffoscope; do
    command -v "$tool" > /dev/null || fail "no $tool (scripts/install-deps --test installs it)"
done
commit=$(git -C "$TRACKVIEW_SOURCE" rev-parse HEAD)
commit_time=$(git -C "$TRACKVIEW_SOURCE" log -1 --format=%ct "$commit")
# each release takes its time from its own clone's commit
unset SOURCE_DATE_EPOCH TRACKVIEW_WINDOWS_BUILD
cache=${TRACKVIEW_CACHE:-/var/cache/trackview}

# clone DIR: a fresh clone of the commit in DIR
clone() {
    { git clone -q "$TRACKVIEW_SOURCE" "$1" && git -C "$1" checkout -q --detach "$commit"; } > "$WORK/clone.log" 2>&1 ||
        fail "could not clone $TRACKVIEW_SOURCE into $1: $(cat "$WORK/clone.log")"
}

# --- 1. the first release ----------------------------------------------------------------------------
clone "$FIRST"
started=$SECONDS
(cd "$FIRST" && umask 022 && env LC_ALL=C TZ=HST10 taskset -c 0 scripts/release) > "$WORK/first.log" 2>&1 || {
    tail -n 40 "$WORK/first.log" >&2
    fail "scripts/release failed in $FIRST (the end of its output is above)"
}
root_note=$(grep -o 'made in [0-9]* s: Debian [0-9.]*' "$WORK/first.log" || echo "kept from an earlier release")
echo "ok: release in $FIRST (one CPU, LC_ALL=C, TZ=HST10, umask 022): $((SECONDS - started)) s, the build root $root_note"

version=$(sed -n 's/^project(trackview VERSION \([0-9.]*\).*/\1/p' "$FIRST/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=trackview_${version}_$arch.deb
zip=trackview-$version-windows-x64.zip
msi=trackview-$version-x64.msi
buildinfo=trackview_${version}_$arch.buildinfo
want="SHA256SUMS
$zip
$msi
$buildinfo
$deb"
got=$(cd "$FIRST/dist" && ls -A | LC_ALL=C sort)
[ "$got" = "$(LC_ALL=C sort <<< "$want")" ] || fail "$FIRST/dist holds: $(echo $got) (want: $(echo $want))"
(cd "$FIRST/dist" && sha256sum --quiet -c SHA256SUMS) > "$WORK/sums.log" 2>&1 ||
    fail "sha256sum -c SHA256SUMS fails in $FIRST/dist: $(cat "$WORK/sums.log")"
echo "ok: dist/ holds $(echo $want), and sha256sum -c SHA256SUMS passes in it"

# --- 2. the second, under reprotest ------------------------------------------------------------------
# The other user: no login, no home; sudo lets it ask for root, as a developer's account would
useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$BUILDER" ||
    fail "could not add the user $BUILDER"
made_user=1
echo "$BUILDER ALL=(ALL:ALL) NOPASSWD: ALL" > "$SUDOERS"
chmod 440 "$SUDOERS"
visudo -cf "$SUDOERS" > /dev/null || fail "sudo does not take $SUDOERS"
# NOTE: that needs a sudo that is setuid root, as Debian installs it; on a machine where it is not,
# no user but root can become root, and the user is the one variation left out
vary_user="user_group.available+=$BUILDER:$BUILDER"
if ! sudo -u "$BUILDER" sudo -n true > "$WORK/sudo.log" 2>&1; then
    vary_user=-user_group
    echo "left out: the user variation: $BUILDER cannot become root through sudo here ($(head -n 1 "$WORK/sudo.log"); $(ls -l "$(command -v sudo)" | cut -d' ' -f1) $(command -v sudo))"
fi

# disorderfs (the file order) is a FUSE file system, mounted by the user that builds: where that user
# may not use FUSE (no /dev/fuse, or one that only root may open, as in many containers) the file
# order is the variation left out. A mount tried here, as that user, tells.
vary_order=
fuse_check=$(mktemp -d /tmp/trackview-fuse-check.XXXXXX)
mkdir "$fuse_check/tree" "$fuse_check/mounted"
mounter=()
if [ "$vary_user" != -user_group ]; then
    chown -R "$BUILDER:$BUILDER" "$fuse_check"
    mounter=(sudo -u "$BUILDER")
fi
if (cd "$fuse_check" && "${mounter[@]}" disorderfs -q --shuffle-dirents=yes tree mounted) > "$WORK/fuse.log" 2>&1; then
    "${mounter[@]}" fusermount -u "$fuse_check/mounted" 2> /dev/null || umount "$fuse_check/mounted" || true
else
    vary_order=-fileordering
    fuse_dev="there is no /dev/fuse"
    [ ! -e /dev/fuse ] || fuse_dev="/dev/fuse is $(stat -c '%A %U %G' /dev/fuse)"
    echo "left out: the file order variation: disorderfs, mounted as $([ ${#mounter[@]} = 0 ] && echo root || echo "$BUILDER"), cannot use FUSE here ($(grep -v '^$' "$WORK/fuse.log" | head -n 1); $fuse_dev)"
fi
rm -rf "$fuse_check"

# NOTE: reprotest runs "sudo -h localhost ...", which sudo 1.9 refuses ("a remote host may only
# be specified when listing privileges"): a sudo first in its PATH drops that host
mkdir -p "$WORK/bin"
cat > "$WORK/bin/sudo" <<'EOF'
#!/bin/sh
if [ "$1" = -h ] && [ "$2" = localhost ]; then
    shift 2
fi
exec /usr/bin/sudo "$@"
EOF
chmod 755 "$WORK/bin/sudo"

(umask 077 && clone "$SECOND")
# what reprotest compares with: the first release, laid out as reprotest lays out a build's files
mkdir -p "$WORK/control/source-root"
cp -r "$FIRST/dist" "$WORK/control/source-root/dist"
started=$SECONDS
status=0
(cd "$WORK2" && PATH="$WORK/bin:$PATH" reprotest --verbosity 1 --store-dir "$WORK/reprotest" --control-build "$WORK/control" \
    --variations "+all,-domain_host,$vary_user${vary_order:+,$vary_order}" \
    -s "$SECOND" scripts/release 'dist/*' -- null) > "$WORK/reprotest.log" 2>&1 ||
    status=$?
echo "reprotest's variations:"
grep -E '^INFO:reprotest.build:[A-Z_]+ variation' "$WORK/reprotest.log" | sed 's/^INFO:reprotest.build:/  /' | sort -u
[ "$vary_user" = -user_group ] || echo "  USER_GROUP variation: $BUILDER:$BUILDER"
if [ "$status" != 0 ]; then
    experiment=$WORK/reprotest/experiment-1/source-root/dist
    if [ ! -d "$experiment" ]; then
        # what was said, without the build script that reprotest shows (indented) and its account
        # of the variations
        kept=$(mktemp -d "$PWD/failed.XXXXXX")
        cp "$WORK/reprotest.log" "$kept/"
        grep -v -e '^    ' -e '^INFO:reprotest' -e '^\[ *[0-9]*%\]' "$WORK/reprotest.log" | tail -n 60 >&2
        fail "reprotest could not make the second release (status $status; what was said is above, all of it in $kept/reprotest.log)"
    fi
    differ=
    for name in $want; do
        cmp -s "$FIRST/dist/$name" "$experiment/$name" && continue
        differ="$differ $name"
        echo "FAIL: $name differs between the two releases: $(cmp "$FIRST/dist/$name" "$experiment/$name" 2>&1 | head -n 1)" >&2
        echo "diffoscope $name (first 60 lines):" >&2
        diffoscope --no-progress --text - --max-text-report-size 20000 "$FIRST/dist/$name" "$experiment/$name" 2>&1 |
            head -n 60 >&2 || true
    done
    kept=$(mktemp -d "$PWD/failed.XXXXXX")
    cp -r "$FIRST/dist" "$kept/first"
    cp -r "$experiment" "$kept/second"
    cp "$WORK/reprotest.log" "$kept/"
    fail "the two releases differ in:${differ:- nothing that cmp sees, yet reprotest says status $status} (both dist/ folders and reprotest's log are in $kept)"
fi
grep -q '^Reproduction successful' "$WORK/reprotest.log" ||
    fail "reprotest ended well but did not say the reproduction succeeded: $(tail -n 20 "$WORK/reprotest.log")"
echo "ok: the release made again under reprotest$([ "$vary_user" = -user_group ] || echo ", as $BUILDER,") in $((SECONDS - started)) s: the same, byte for byte:"
cat "$FIRST/dist/SHA256SUMS"

# --- 3. the buildinfo --------------------------------------------------------------------------------
BUILDINFO=$FIRST/dist/$buildinfo
# field NAME: the value of field NAME, its lines joined
field() {
    perl -MDpkg::Control -e '
        my $c = Dpkg::Control->new(type => CTRL_FILE_BUILDINFO);
        $c->load($ARGV[0]) or exit 2;
        exit 3 unless defined $c->{$ARGV[1]};
        print $c->{$ARGV[1]}, "\n"' "$BUILDINFO" "$1"
}
for name in Format Source Binary Architecture Version Checksums-Md5 Checksums-Sha1 Checksums-Sha256 \
    Build-Architecture Installed-Build-Depends Environment; do
    field "$name" > /dev/null || fail "$buildinfo: no field $name, which deb-buildinfo(5) requires (status $?)"
done
[ "$(field Format)" = 1.0 ] && [ "$(field Source)" = trackview ] && [ "$(field Version)" = "$version" ] &&
    [ "$(field Architecture)" = "$arch" ] || fail "$buildinfo: Format, Source, Version or Architecture is wrong: $(head -n 5 "$BUILDINFO")"
# the checksums are those of the three files
for algorithm in md5 sha1 sha256; do
    case $algorithm in md5) name=Checksums-Md5 ;; sha1) name=Checksums-Sha1 ;; *) name=Checksums-Sha256 ;; esac
    want_sums=$(for f in "$deb" "$zip" "$msi"; do
        echo "$("${algorithm}sum" "$FIRST/dist/$f" | cut -d' ' -f1) $(stat -c %s "$FIRST/dist/$f") $f"
    done | sort)
    got_sums=$(field "$name" | sed '/^$/d; s/^ *//' | sort)
    [ "$got_sums" = "$want_sums" ] || fail "$buildinfo: $name is
$got_sums
want
$want_sums"
done
# every package of the build root, with the version it holds, and no other
root_packages=$(dpkg-query --admindir="$cache/roots/release-bookworm/base/var/lib/dpkg" -W \
    -f '${db:Status-Abbrev} ${Package} ${Version}\n' | awk '$1 == "ii" { print $2 " (= " $3 ")" }' | sort)
[ -n "$root_packages" ] || fail "no packages in the build root $cache/roots/release-bookworm/base"
listed=$(field Installed-Build-Depends | tr ',' '\n' | sed 's/^ *//; /^$/d' | sort)
[ "$listed" = "$root_packages" ] || fail "$buildinfo: Installed-Build-Depends is not the build root's packages:
$(diff <(echo "$root_packages") <(echo "$listed") | head -n 20)"
for p in g++-12 g++-mingw-w64-x86-64-win32 liballegro4-dev liballeggl4-dev cmake dpkg-dev imagemagick wixl msitools faketime; do
    grep -q "^$p (= " <<< "$listed" || fail "$buildinfo: Installed-Build-Depends names no $p"
done
field Build-Root | grep -q '^Debian GNU/Linux 12 (bookworm), 12\.' || fail "$buildinfo: Build-Root is \"$(field Build-Root)\""
[ "$(field Source-Commit)" = "$commit" ] || fail "$buildinfo: Source-Commit is $(field Source-Commit), not $commit"
field Allegro-Source | grep -q "SHA256:$(sed -n 's/^ALLEGRO_SHA256=//p' "$TRACKVIEW_SOURCE/scripts/build-windows") " ||
    fail "$buildinfo: Allegro-Source is \"$(field Allegro-Source)\""
field Environment | grep -qx " *SOURCE_DATE_EPOCH=\"$commit_time\"" ||
    fail "$buildinfo: Environment holds no SOURCE_DATE_EPOCH=\"$commit_time\": $(field Environment)"
echo "ok: $buildinfo: $(wc -l <<< "$listed") packages of the Debian $(field Build-Root | sed 's/^Debian GNU\/Linux //; s/,.*//') root, the commit, its time and Allegro's source"

# --- 4. the package installed on Debian 12 and 13 ----------------------------------------------------
example_line="/usr/share/trackview/example-track/Maps/race.bmp: 96x96, Windows BMP (40-byte header), 24 bits per pixel: 9025 cells, heights 0 to 113"
cat > "$WORK/installed.sh" <<EOF
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends /dist/$deb > /tmp/install.log 2>&1 || { cat /tmp/install.log; exit 1; }
missing=\$(ldd /usr/bin/trackview /usr/bin/trackview-check /usr/bin/trackview-unpack | grep 'not found' || true)
[ -z "\$missing" ] || { echo "libraries that do not resolve: \$missing"; exit 1; }
line=\$(trackview-check /usr/share/trackview/example-track/Maps/race.bmp)
[ "\$line" = "$example_line" ] || { echo "trackview-check printed: \$line"; exit 1; }
version=\$(trackview-unpack --version)
[ "\$version" = "trackview-unpack $version" ] || { echo "trackview-unpack --version printed: \$version"; exit 1; }
echo "Debian \$(cat /etc/debian_version): \$(dpkg-query -W -f '\${Package} \${Version}' trackview) installed by apt with its dependencies; ldd resolves every library of the programs; trackview-check reads the example track; trackview-unpack --version answers"
EOF
for release in bookworm trixie; do
    "$TRACKVIEW_SOURCE/scripts/debian-root" --dir "$WORK/roots/$release" --no-clone \
        --bind "$FIRST/dist:/dist" --bind "$WORK/installed.sh:/installed.sh" \
        "$release" sh /installed.sh > "$WORK/install-$release.log" 2>&1 ||
        fail "the package on a fresh Debian $release: $(tail -n 20 "$WORK/install-$release.log")"
    echo "ok: $(grep '^Debian ' "$WORK/install-$release.log")"
done
echo PASS
