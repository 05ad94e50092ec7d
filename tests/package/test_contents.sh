# test_contents.sh -- what the package holds (the commands, one manual page each, the example
# track, the documents, the menu entry with its icons and metainfo, at their paths, with their
# modes and owners) and its control fields:
# the project's version, and dependencies on the packages that hold the libraries the commands
# are linked with
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Its files, folders aside, against the list of what it must hold and nothing else
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort > "$WORK/files"
example=.$TRACKVIEW_EXAMPLE_TRACK
{
    for command in $TRACKVIEW_COMMANDS; do
        echo "-rwxr-xr-x root/root ./usr/bin/$command"
        echo "-rw-r--r-- root/root ./usr/share/man/man1/$command.1.gz"
    done
    echo "-rw-r--r-- root/root $example/Maps/race.bmp"
    echo "-rw-r--r-- root/root $example/Textures/texture_1.bmp"
    for doc in README.md copyright changelog.gz; do
        echo "-rw-r--r-- root/root ./usr/share/doc/trackview/$doc"
    done
    # the pages the README links to, and its picture
    for page in "$TRACKVIEW_SOURCE"/docs/*.md "$TRACKVIEW_SOURCE"/docs/trackview.png; do
        echo "-rw-r--r-- root/root ./usr/share/doc/trackview/docs/$(basename "$page")"
    done
    echo "-rw-r--r-- root/root ./usr/share/lintian/overrides/trackview"
    # the desktop's: the menu entry, the AppStream metainfo and the icon at four sizes (test_desktop.sh)
    echo "-rw-r--r-- root/root ./usr/share/applications/$TRACKVIEW_APP_ID.desktop"
    echo "-rw-r--r-- root/root ./usr/share/metainfo/$TRACKVIEW_APP_ID.metainfo.xml"
    for size in 32 64 128 256; do
        echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/$TRACKVIEW_APP_ID.png"
    done
} | sort > "$WORK/expected"
diff -u "$WORK/expected" "$WORK/files" >&2 ||
    fail "the package's files are not the expected ones (lines with - are missing, with + unexpected)"
dpkg-deb -c "$DEB" | grep -q "^drwxr-xr-x root/root .* $example/unpack/\$" ||
    fail "the example track has no unpack/ folder: $(dpkg-deb -c "$DEB" | grep -F "$example")"

# The copyright file covers the example track by name, under the project's licence
copyright=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/trackview/copyright)
grep -qx 'Files: Maps/race.bmp Textures/texture_1.bmp' <<< "$copyright" ||
    fail "the copyright file does not name the example track's files: $copyright"
grep -qx ' Copyright (c) .*' <<< "$copyright" || fail "the copyright file does not hold LICENSE's text: $copyright"

# Fields: the name, the project's version, this machine's architecture
[ "$(field Package)" = trackview ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$TRACKVIEW_VERSION" ] ||
    fail "Version is '$(field Version)', the project's version is $TRACKVIEW_VERSION"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"

# names FIELD: the package names in a relation field, one a line, alternatives and versions aside
names() {
    field "$1" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | sed '/^$/d'
}

# owner FILE: the installed package that holds FILE, whichever of its names (a link, /lib or
# /usr/lib) the package lists
owner() {
    local real package path
    real=$(readlink -f "$1")
    dpkg-query -S "*/$(basename "$1")" 2>/dev/null | while IFS=' ' read -r package path; do
        if [ "$(readlink -f "$path")" = "$real" ]; then
            echo "${package%%:*}"
        fi
    done | sort -u
}

# The package of each library a command loads on this machine is in Depends
dpkg-deb -x "$DEB" "$WORK/root"
for command in $TRACKVIEW_COMMANDS; do
    ldd "$WORK/root/usr/bin/$command" > "$WORK/ldd" || fail "ldd $command: $(cat "$WORK/ldd")"
    grep -q 'not found' "$WORK/ldd" && fail "$command needs a library this machine lacks: $(cat "$WORK/ldd")"
    for library in $(readelf -d "$WORK/root/usr/bin/$command" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        loaded=$(awk -v lib="$library" '$1 == lib { print $3 }' "$WORK/ldd")
        package=$(owner "$loaded")
        [ -n "$package" ] || fail "$command loads $library from $loaded, which no installed package holds"
        names Depends | grep -qx "$package" ||
            fail "$command loads $library from $package, which Depends does not name: $(field Depends)"
        echo "ok: $command: $library from $package"
    done
done
# The viewer's messages are xmessage boxes when xmessage is there: its package is recommended
xmessage_package=$(dpkg-query -S "$(PATH=/usr/bin:/bin command -v xmessage)" | sed 's/[:,].*//')
names Recommends | grep -qx "$xmessage_package" ||
    fail "xmessage comes from $xmessage_package, which Recommends does not name: $(field Recommends)"
echo "PASS: $(dpkg-deb -c "$DEB" | wc -l) entries; Depends: $(field Depends)"
