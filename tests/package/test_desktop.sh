# test_desktop.sh -- what a desktop and a software centre read from the package, checked by the
# tools they are checked with: the menu entry by desktop-file-validate, the AppStream metainfo by
# appstreamcli validate --strict --no-net, and the two together with the icons by AppStream's
# composer, which makes a software centre's catalogue from the unpacked package and must find the
# icon. Besides: every name is the one application id; the entry starts a command of the package
# in the installed example track, under the window class the viewer gives its window; the
# metainfo's release is the package's version and date, its screenshot the README's picture, and
# it provides the package's commands; each icon is the Windows program's 32x32 icon scaled by a
# whole number, every pixel a square of its colour.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"

# --- the names ---------------------------------------------------------------------------------------
entries=$(cd "$ROOT/usr/share/applications" 2>/dev/null && ls) || fail "the package installs no /usr/share/applications"
[ "$(wc -l <<< "$entries")" = 1 ] && [[ $entries == *.desktop ]] ||
    fail "/usr/share/applications holds $(echo $entries), not one desktop entry"
ID=${entries%.desktop}
ENTRY=$ROOT/usr/share/applications/$entries
METAINFO=$ROOT/usr/share/metainfo/$ID.metainfo.xml
[ -f "$METAINFO" ] || fail "no /usr/share/metainfo/$ID.metainfo.xml beside the entry $entries: $(ls "$ROOT/usr/share/metainfo" 2>&1)"
# reverse DNS: two labels or more, lower case, no hyphen (AppStream and D-Bus take ids so)
[[ $ID =~ ^[a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)+$ ]] || fail "the application id $ID is not a reverse domain name"
echo "ok: the application id is $ID"

# key KEY: the value of KEY in the entry's [Desktop Entry] group
key() {
    awk -v k="$1" '/^\[/ { group = $0; next } group == "[Desktop Entry]" && index($0, k "=") == 1 {
        print substr($0, length(k) + 2) }' "$ENTRY"
}

# --- the menu entry ------------------------------------------------------------------------------------
desktop-file-validate "$ENTRY" > "$WORK/validate" 2>&1 || fail "desktop-file-validate: $(cat "$WORK/validate")"
[ -s "$WORK/validate" ] && fail "desktop-file-validate has something to say: $(cat "$WORK/validate")"
echo "ok: desktop-file-validate $ID.desktop: no error, no warning, no hint"
[ "$(key Type)" = Application ] && [ "$(key Terminal)" = false ] ||
    fail "the entry is not an application without a terminal: Type=$(key Type), Terminal=$(key Terminal)"
[ "$(key Icon)" = "$ID" ] || fail "the entry's Icon is '$(key Icon)', not the application id $ID"
command=$(key Exec)
[ -n "$command" ] && [ -x "$ROOT/usr/bin/$command" ] || fail "the entry runs '$command', which is not a command of the package"
[ "$command" = trackview ] || fail "the entry runs $command, not the viewer"
[ "$(key Path)" = "$TRACKVIEW_EXAMPLE_TRACK" ] ||
    fail "the entry starts the viewer in '$(key Path)', not the example track $TRACKVIEW_EXAMPLE_TRACK"
[ -f "$ROOT$(key Path)/Maps/race.bmp" ] && [ -f "$ROOT$(key Path)/Textures/texture_1.bmp" ] ||
    fail "the entry's folder $(key Path) holds no track in the package"
# the class the viewer gives its window (src/start_up.cpp); test_desktop_launch.sh sees it on a window
[ "$(key StartupWMClass)" = trackview ] || fail "the entry's StartupWMClass is '$(key StartupWMClass)', not trackview"
echo "ok: the entry runs /usr/bin/$command in $(key Path), with the icon $ID and the window class $(key StartupWMClass)"

# --- the metainfo --------------------------------------------------------------------------------------
# NOTE: AppStream 1.0 (Debian 13) deprecates the developer_name that 0.16 (Debian 12) reads and knows
# no developer block of 1.0's: the metainfo keeps developer_name, which both read, and the newer
# validator is told to take its two notes on it as hints only
version=$(appstreamcli --version | sed -n 's/.*version: *//p' | head -n 1)
overrides=()
case $version in
    0.*) ;;
    *) overrides=(--override=developer-name-tag-deprecated=pedantic,developer-info-missing=pedantic) ;;
esac
status=0
appstreamcli validate --no-net --strict --explain "${overrides[@]}" "$METAINFO" > "$WORK/validate" 2>&1 || status=$?
[ "$status" = 0 ] || fail "appstreamcli $version validate --strict: status $status: $(cat "$WORK/validate")"
echo "ok: appstreamcli $version validate --no-net --strict${overrides:+ ${overrides[*]}}: $(tail -n 1 "$WORK/validate")"

# xpath EXPRESSION: what EXPRESSION gives in the metainfo
xpath() {
    xmllint --xpath "$1" "$METAINFO" 2> /dev/null || true
}
[ "$(xpath 'string(/component/id)')" = "$ID" ] || fail "the metainfo's id is '$(xpath 'string(/component/id)')', not $ID"
[ "$(xpath 'string(/component/@type)')" = desktop-application ] || fail "the metainfo describes no desktop application"
[ "$(xpath 'string(/component/launchable[@type="desktop-id"])')" = "$ID.desktop" ] ||
    fail "the metainfo launches '$(xpath 'string(/component/launchable)')', not $ID.desktop"
[ "$(xpath 'string(/component/project_license)')" = MIT ] || fail "the project's licence is '$(xpath 'string(/component/project_license)')'"
[ -n "$(xpath 'string(/component/metadata_license)')" ] || fail "the metainfo has no metadata_license"
for tag in name summary description; do
    [ -n "$(xpath "normalize-space(/component/$tag)")" ] || fail "the metainfo has no $tag"
done
# one release, the package's version, dated as the package's changelog: the last commit's day
release_version=$(xpath 'string(/component/releases/release/@version)')
release_date=$(xpath 'string(/component/releases/release/@date)')
[ "$(xpath 'count(/component/releases/release)')" = 1 ] && [ "$release_version" = "$TRACKVIEW_VERSION" ] ||
    fail "the metainfo's releases are not the one release $TRACKVIEW_VERSION: $(xpath '/component/releases')"
changelog_date=$(zcat "$ROOT/usr/share/doc/trackview/changelog.gz" | sed -n 's/^ -- .*  //p' | head -n 1)
# the day as the changelog writes it ("Sun, 13 Dec 2026 05:27:00 +0000"), in its own time zone
changelog_day=$(date -d "$(awk '{ print $2, $3, $4 }' <<< "$changelog_date")" +%F 2>/dev/null || true)
[ "$release_date" = "$changelog_day" ] || fail "the release is dated '$release_date', the changelog $changelog_date"
# the screenshot is the README's picture: its name and size
image=$(xpath 'string(/component/screenshots/screenshot[@type="default"]/image)')
[[ $image == https://*/trackview.png ]] || fail "the default screenshot is '$image', not the README's picture trackview.png"
size=$(identify -format '%wx%h' "$TRACKVIEW_SOURCE/docs/trackview.png")
[ "$(xpath 'string(/component/screenshots/screenshot/image/@width)')x$(xpath 'string(/component/screenshots/screenshot/image/@height)')" = "$size" ] ||
    fail "the screenshot's size is not $size, the README picture's"
provided=$(xpath '/component/provides/binary/text()' | sort | paste -sd' ')
[ "$provided" = "$(tr ' ' '\n' <<< "$TRACKVIEW_COMMANDS" | sort | paste -sd' ')" ] ||
    fail "the metainfo provides '$provided', the package's commands are $TRACKVIEW_COMMANDS"
echo "ok: the metainfo: $ID, release $release_version of $release_date, the screenshot $image, provides $provided"

# --- the icons ---------------------------------------------------------------------------------------
icon=$TRACKVIEW_SOURCE/res/trackview.ico
sizes=()
for dir in "$ROOT"/usr/share/icons/hicolor/*; do
    name=$(basename "$dir")
    [ -f "$dir/apps/$ID.png" ] && [ "$(ls "$dir/apps")" = "$ID.png" ] ||
        fail "hicolor/$name holds $(ls -R "$dir" | tr '\n' ' '), not apps/$ID.png alone"
    [[ $name =~ ^([0-9]+)x([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] ||
        fail "hicolor/$name is not a folder of square icons"
    n=${BASH_REMATCH[1]}
    [ "$(identify -format '%m %wx%h' "$dir/apps/$ID.png")" = "PNG ${n}x$n" ] ||
        fail "hicolor/$name/apps/$ID.png is $(identify -format '%m %wx%h' "$dir/apps/$ID.png")"
    [ $((n % 32)) = 0 ] || fail "hicolor/$name: $n px is no whole multiple of the 32 px icon, whose pixels cannot stay square"
    # the icon sampled to that size (each pixel repeated n/32 times each way, no other colour)
    convert "$icon" -sample "${n}x$n" "$WORK/sampled.png"
    differ=$(compare -metric AE "$dir/apps/$ID.png" "$WORK/sampled.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "hicolor/$name/apps/$ID.png differs from the icon scaled without blur in $differ pixels"
    sizes+=("$n")
done
[ ${#sizes[@]} -gt 0 ] || fail "the package installs no icon in the hicolor theme"
[[ " ${sizes[*]} " == *" 32 "* ]] || fail "no icon at the icon's own 32 px: ${sizes[*]}"
echo "ok: the icon at ${sizes[*]} px, each the 32x32 icon with square pixels"

# --- AppStream's composer ----------------------------------------------------------------------------
# what a distribution's catalogue of software is made with, from the unpacked package: it must find
# the icon (at 64 px or more) and have no error or warning about the component (AppStream 1.0 passes
# on the validator's two notes about developer_name, above, as hints of the kind "info")
status=0
appstreamcli compose --no-color --no-net --result-root="$WORK/catalogue" --hints-dir="$WORK/hints" --origin=trackview "$ROOT" \
    > "$WORK/compose" 2>&1 || status=$?
# the hints file explains every hint there is, with its severity, then gives the package's own
hints=$(awk '/^---/ { n++ } n == 1 && $1 == "-" && $2 == "Tag:" { tag = $3 } n == 1 && $1 == "Severity:" { severity[tag] = $2 }
    n >= 2 && $1 == "-" && $2 == "tag:" { print $3, ($3 in severity ? severity[$3] : "unknown") }' \
    "$WORK/hints/trackview.hints.yaml" 2> /dev/null || true)
[ "$status" = 0 ] || fail "appstreamcli compose: status $status: $(cat "$WORK/compose") hints: $hints"
! grep -qv ' info$\| pedantic$' <<< "${hints:-none info}" || fail "appstreamcli compose has hints for the package: $hints"
catalogue=$(zcat "$WORK"/catalogue/usr/share/swcatalog/xml/trackview.xml.gz 2> /dev/null || true)
grep -q "<id>$ID</id>" <<< "$catalogue" || fail "the catalogue holds no component $ID: $catalogue"
grep -q "<icon type=\"cached\" width=\"64\" height=\"64\">$ID.png</icon>" <<< "$catalogue" ||
    fail "the catalogue holds no 64 px icon for $ID: $(grep '<icon' <<< "$catalogue")"
cached=$WORK/catalogue/usr/share/swcatalog/icons/trackview/64x64/$ID.png
[ "$(identify -format '%wx%h' "$cached" 2>&1)" = 64x64 ] || fail "the composer cached no 64x64 icon: $(ls -R "$WORK/catalogue")"
echo "ok: appstreamcli compose: no error or warning (hints: $(paste -sd, <<< "${hints:-none}")); the catalogue's $ID has the icon cached at $(grep '<icon type="cached"' <<< "$catalogue" | grep -o 'width="[0-9]*"' | tr -dc '0-9\n' | paste -sd' ') px"
echo PASS
