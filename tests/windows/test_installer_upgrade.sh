# test_installer_upgrade.sh -- a newer installer takes the place of an older one, and an older one is
# refused, in a fresh Wine prefix: an older build of the same tree (scripts/make-msi on the zip's
# folder, with a lower version) is installed, then the release's installer over it. Programs and
# Features then lists trackview once, at the new version, nothing of the older product is left in
# the registry, and the folder and the one shortcut are in place. The older installer opened again
# shows its refusal in a message box, ends with 1603 and changes nothing. msiexec /x then leaves nothing of either in the
# prefix.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
MSI=${TRACKVIEW_WINDOWS_MSI:?the installer tests need the installer}
[ -f "$MSI" ] || fail "no installer at $MSI (run scripts/build-windows)"
unpack_zip

# older_version X.Y.Z: a version below it: its last part that is not 0 made one lower, the parts
# after it 9 (1.2.3 gives 1.2.2, 1.2.0 gives 1.1.9, 1.0.0 gives 0.9.9)
older_version() {
    local x y z
    IFS=. read -r x y z <<< "$1"
    if [ "$z" -gt 0 ]; then echo "$x.$y.$((z - 1))"
    elif [ "$y" -gt 0 ]; then echo "$x.$((y - 1)).9"
    elif [ "$x" -gt 0 ]; then echo "$((x - 1)).9.9"
    else fail "no version is older than $1"
    fi
}
OLD_VERSION=$(older_version "$TRACKVIEW_VERSION")
OLD_MSI=$WORK/trackview-$OLD_VERSION-x64.msi
"$TRACKVIEW_SOURCE/scripts/make-msi" "$APP" "$OLD_VERSION" "$OLD_MSI" > "$WORK/make-msi.log" 2>&1 ||
    fail "scripts/make-msi could not make the older installer: $(cat "$WORK/make-msi.log")"
OLD_PRODUCT=$(msi_property "$OLD_MSI" ProductCode)
PRODUCT=$(msi_property "$MSI" ProductCode)
[ "$OLD_PRODUCT" != "$PRODUCT" ] || fail "the older installer has the release's product code $PRODUCT"
[ "$(msi_property "$OLD_MSI" UpgradeCode)" = "$(msi_property "$MSI" UpgradeCode)" ] ||
    fail "the older installer's upgrade code is not the release's: it would install beside it"

start_wine
prefix_snapshot "$WORK/before"
INSTALLED=$WINEPREFIX/drive_c/Program\ Files/trackview

# listed: Programs and Features' entries for trackview, "CODE VERSION" a line
listed() {
    local code
    tr -d '\r' < <(wine uninstaller --list 2>&1) | sed -n 's/^\({[^}]*}\)|||trackview$/\1/p' | while read -r code; do
        echo "$code $(tr -d '\r' < <(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" /v DisplayVersion 2>&1) |
            awk '$1 == "DisplayVersion" { print $3 }')"
    done
}

# installed_as CODE VERSION WHAT: trackview is installed once, as CODE at VERSION, with the zip's
# folder in Program Files and one shortcut in the Start menu
installed_as() {
    local entries
    entries=$(listed)
    [ "$entries" = "$1 $2" ] || fail "$3: Programs and Features lists '$entries', not $1 at $2 alone"
    diff -r "$APP" "$INSTALLED" > "$WORK/files.diff" 2>&1 || fail "$3: C:\\Program Files\\trackview differs from the zip's folder: $(cat "$WORK/files.diff")"
    [ "$(find "$WINEPREFIX/drive_c" -name '*.lnk' -path '*/Start Menu/Programs/*' | wc -l)" = 1 ] ||
        fail "$3: the Start menu holds $(find "$WINEPREFIX/drive_c" -name '*.lnk' -path '*/Start Menu/Programs/*')"
}

msiexec i "$OLD_MSI"
[ "$MSI_STATUS" = 0 ] || fail "msiexec /i of the older installer: status $MSI_STATUS: $(msi_log_text | grep -i -m 5 -E 'error|return value 3')"
installed_as "$OLD_PRODUCT" "$OLD_VERSION" "the older installer"
echo "ok: trackview $OLD_VERSION installed in $MSI_SECONDS s"

# --- the upgrade -------------------------------------------------------------------------------------
msiexec i "$MSI"
[ "$MSI_STATUS" = 0 ] || fail "msiexec /i of $TRACKVIEW_VERSION over $OLD_VERSION: status $MSI_STATUS: $(msi_log_text | grep -i -m 5 -E 'error|return value 3')"
installed_as "$PRODUCT" "$TRACKVIEW_VERSION" "after the upgrade"
old_marks=$(grep -i -h -F -e "$(tr -d '{}' <<< "$OLD_PRODUCT")" -e "$(packed_guid "$OLD_PRODUCT")" "$WINEPREFIX"/*.reg || true)
[ -z "$old_marks" ] || fail "after the upgrade the registry still names the older product: $old_marks"
echo "ok: trackview $TRACKVIEW_VERSION took the place of $OLD_VERSION in $MSI_SECONDS s: one entry, the same folder and shortcut, nothing of $OLD_VERSION's left in the registry"

# --- the refused downgrade ---------------------------------------------------------------------------
# With the basic interface (/qb), as when a user opens the file: the refusal is a message box, which is
# answered; the status is then 1603 (a fatal error), of which Wine keeps the lower 8 bits
message=$(msiinfo export "$OLD_MSI" LaunchCondition | tr -d '\r' | awk -F '\t' '$1 == "NOT WIX_DOWNGRADE_DETECTED" { print $2 }')
[ -n "$message" ] || fail "the older installer has no launch condition against a newer version"
# installer_box: "ID W H X Y" of Windows Installer's message box when it is on the screen
# NOTE: its title has spaces ("Install Failed" under Wine 8), which the tests' box helpers take not
installer_box() {
    xwininfo -root -tree 2> /dev/null | awk '/\("msiexec\.exe" "msiexec\.exe"\)/ && !/"Default IME"/ {
        n = split($(NF - 1), g, /[x+]/); split($NF, a, "+")
        if (a[2] >= 0 && a[3] >= 0) { print $1, g[1], g[2], a[2], a[3]; exit } }'
}
installer_box_shown() {
    exe_ended || [ -n "$(installer_box)" ]
}
installer_box_gone() {
    exe_ended || [ -z "$(installer_box)" ]
}
started=$SECONDS
MSI_LOG=$WORK/downgrade.log
start_exe "$WORK" msiexec /i "$(win_path "$OLD_MSI")" /qb /l*v "$(win_path "$MSI_LOG")"
wait_until 120 "a message box from the installer of $OLD_VERSION, or its end" box_or_end 0
[ "$(box_count)" = 1 ] || fail "the installer of $OLD_VERSION over $TRACKVIEW_VERSION ended with status $(cat "$EXE_STATUS_FILE") and no message"
[ "$(box_texts | sed '/^--$/d')" = "$message" ] || fail "the installer of $OLD_VERSION says: $(box_texts)"
wait_until 60 "the installer's message box on the screen" installer_box_shown
# answered as a user does: a click in it and Return (again after 10 s while it is still there)
for tries in 1 2 3 4 5 6; do
    read -r id w h x y < <(installer_box) || break
    xdotool windowfocus --sync "$(desktop_window)" mousemove $((x + w / 2)) $((y + h / 2)) click 1 key Return
    poll_until 10 installer_box_gone && break
done
wait_for_exe_exit 60
[ "$EXE_STATUS" = 1603 ] || [ "$EXE_STATUS" = $((1603 & 255)) ] ||
    fail "msiexec /i of $OLD_VERSION over $TRACKVIEW_VERSION: status $EXE_STATUS, not a refusal (1603)"
installed_as "$PRODUCT" "$TRACKVIEW_VERSION" "after the refused downgrade"
echo "ok: $OLD_VERSION over $TRACKVIEW_VERSION refused in $((SECONDS - started)) s, the box answered included (status $EXE_STATUS), with the message \"$message\"; $TRACKVIEW_VERSION stays as it was"

# --- removal -----------------------------------------------------------------------------------------
msiexec x "$MSI"
[ "$MSI_STATUS" = 0 ] || fail "msiexec /x: status $MSI_STATUS: $(msi_log_text | grep -i -m 5 -E 'error|return value 3')"
left=$(left_behind "$WORK/before" "$MSI" "$OLD_MSI")
[ -z "$left" ] || fail "left in the prefix after msiexec /x:
$left"
echo "ok: msiexec /x removed it in $MSI_SECONDS s: nothing of either version is left"
echo PASS
