# test_installer.sh -- the installer, trackview-VERSION-x64.msi, as a Windows user meets it, in a
# fresh Wine prefix: msiexec /i /qn installs the zip's very folder into Program Files\trackview; the
# Start menu holds a shortcut to trackview.exe that starts it in that folder, with the program's
# icon; Programs and Features lists trackview once, with its version, publisher, icon and folder;
# the viewer started from the shortcut finds the bundled track and draws the Linux viewer's picture
# of it, pixel for pixel, and Escape ends it; msiexec /x removes it, with what trackview-unpack
# writes into the folder, and leaves nothing of the installer's in the prefix.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
MSI=${TRACKVIEW_WINDOWS_MSI:?the installer tests need the installer}
[ -f "$MSI" ] || fail "no installer at $MSI (run scripts/build-windows)"
unpack_zip

# The Linux viewer's picture of the bundled track, to compare with
linux_viewer_start "$TRACKVIEW_SOURCE"
stable_picture linux_picture "$WORK/linux.png"
linux_viewer_stop

start_wine
prefix_snapshot "$WORK/before"

# --- install -----------------------------------------------------------------------------------------
msiexec i "$MSI"
[ "$MSI_STATUS" = 0 ] || fail "msiexec /i /qn: status $MSI_STATUS: $(msi_log_text | grep -i -m 5 -E 'error|fail|return value 3')"
echo "ok: msiexec /i /qn installed $(basename "$MSI") in $MSI_SECONDS s"

# The zip's folder, file for file and byte for byte, in Program Files
INSTALLED=$WINEPREFIX/drive_c/Program\ Files/trackview
[ -d "$INSTALLED" ] || fail "nothing in C:\\Program Files\\trackview: $(ls "$WINEPREFIX/drive_c/Program Files")"
diff -r "$APP" "$INSTALLED" > "$WORK/files.diff" 2>&1 ||
    fail "C:\\Program Files\\trackview differs from the zip's folder: $(cat "$WORK/files.diff")"
echo "ok: C:\\Program Files\\trackview holds the zip's folder, file for file: $(cd "$INSTALLED" && find . -type f | wc -l) files, unpack\\ empty"

# The Start menu's shortcut: the viewer, started in its folder, with the program's icon
# NOTE: an installer for all users puts it in the Start menu of all users (ProgramData); Wine 8 puts
# it in the installing user's
mapfile -t links < <(find "$WINEPREFIX/drive_c" -name '*.lnk' -path '*/Start Menu/Programs/*')
[ ${#links[@]} = 1 ] && [ "$(basename "${links[0]}")" = trackview.lnk ] ||
    fail "the Start menu holds ${#links[@]} shortcuts, not trackview.lnk alone: ${links[*]}"
LINK=${links[0]}
lnk_fields "$LINK" > "$WORK/link" || fail "$LINK cannot be read: $(cat "$WORK/link")"
field() { sed -n "s/^$1=//p" "$WORK/link"; }
[ "$(field target)" = 'C:\Program Files\trackview\trackview.exe' ] || fail "the shortcut starts '$(field target)'"
[ "$(field folder | sed 's/\\$//')" = 'C:\Program Files\trackview' ] || fail "the shortcut starts it in '$(field folder)'"
[ -z "$(field arguments)" ] || fail "the shortcut gives the viewer arguments: $(field arguments)"
cmp -s "$(unix_path "$(field icon)")" "$TRACKVIEW_SOURCE/res/trackview.ico" ||
    fail "the shortcut's icon '$(field icon)' is not res/trackview.ico"
echo "ok: ${LINK#"$WINEPREFIX/drive_c/"}: $(field target), started in $(field folder), icon $(field icon)"

# Programs and Features: one entry, with its name, version, publisher, folder and icon
wine uninstaller --list > "$WORK/programs" 2>&1
entries=$(tr -d '\r' < "$WORK/programs" | grep '|||')
[ "$(grep -c '|||trackview$' <<< "$entries")" = 1 ] || fail "Programs and Features lists: $entries"
product=$(msi_property "$MSI" ProductCode)
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
wine reg query "$key" > "$WORK/entry" 2>&1 || fail "no $key: $(cat "$WORK/entry")"
# value NAME: the entry's value NAME
value() { tr -d '\r' < "$WORK/entry" | awk -v n="$1" '$1 == n { sub(/^ *[^ ]+ +[^ ]+ */, ""); print; exit }'; }
publisher=$(sed -n 's/^Copyright (c) [0-9, -]* //p' "$TRACKVIEW_SOURCE/LICENSE")
[ "$(value DisplayName)" = trackview ] && [ "$(value DisplayVersion)" = "$TRACKVIEW_VERSION" ] &&
    [ "$(value Publisher)" = "$publisher" ] && [ "$(value InstallLocation)" = 'C:\Program Files\trackview\' ] ||
    fail "the entry in Programs and Features: $(tr -d '\r' < "$WORK/entry")"
[[ $(value UninstallString) == *"/X$product" ]] || fail "the entry is removed by '$(value UninstallString)'"
# the icon Programs and Features shows: the product's icon, kept by Windows Installer
icon_key="HKLM\\Software\\Classes\\Installer\\Products\\$(packed_guid "$product")"
wine reg query "$icon_key" /v ProductIcon > "$WORK/icon" 2>&1 || fail "no ProductIcon in $icon_key: $(cat "$WORK/icon")"
product_icon=$(tr -d '\r' < "$WORK/icon" | awk '$1 == "ProductIcon" { sub(/^ *[^ ]+ +[^ ]+ */, ""); print }')
cmp -s "$(unix_path "$product_icon")" "$TRACKVIEW_SOURCE/res/trackview.ico" || fail "the product's icon '$product_icon' is not res/trackview.ico"
echo "ok: Programs and Features: $(value DisplayName) $(value DisplayVersion) by $(value Publisher), in $(value InstallLocation), icon $product_icon"

# --- the viewer, started from the shortcut -----------------------------------------------------------
# viewer_process: the viewer's process in this prefix, if it runs
viewer_process() {
    local proc
    for proc in /proc/[0-9]*; do
        tr '\0' '\n' 2> /dev/null < "$proc/cmdline" | head -n 1 | grep -qi 'trackview\\trackview\.exe$' || continue
        tr '\0' '\n' 2> /dev/null < "$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "${proc#/proc/}"; return 0; }
    done
    return 1
}
shortcut_viewer_shown() {
    [ "$(box_count)" = 0 ] || fail "the viewer started from the shortcut showed a message box: $(box_texts)"
    [ -n "$(gl_area)" ]
}
started=$SECONDS
wineserver -k 2> /dev/null || true
wineserver -w
# NOTE: start hands the shortcut to the shell, as a double click does, and returns at once
WINEDEBUG=-all,trace+msgbox wine start /unix "$LINK" > "$EXE_OUT" 2> "$EXE_ERR" || fail "wine start $LINK: status $?"
wait_until 120 "the drawing area of the viewer started from the shortcut" shortcut_viewer_shown
read -r AREA_X AREA_Y < <(gl_area)
VIEWER=$(viewer_process) || fail "no trackview.exe runs, yet its drawing area is shown"
stable_picture wine_picture "$WORK/windows.png"
echo "ok: the viewer started from the shortcut drew its picture after $((SECONDS - started)) s"
differ=$(compare -metric AE "$WORK/linux.png" "$WORK/windows.png" "$WORK/diff.png" 2>&1 || true)
if [ "$differ" != 0 ]; then
    kept=$(mktemp -d "$PWD/failed.XXXXXX")
    cp "$WORK/linux.png" "$WORK/windows.png" "$WORK/diff.png" "$kept/"
    fail "the viewer started from the shortcut draws a picture other than the Linux viewer's: $differ pixels differ (linux.png, windows.png and diff.png are in $kept)"
fi
echo "ok: its picture is the Linux viewer's: 0 pixels differ"
focus_viewer
escape_ended() { process_ended "$VIEWER"; }
for tries in 1 2 3; do
    xdotool keydown Escape sleep 0.5 keyup Escape
    poll_until 20 escape_ended && break
    echo "Escape: the viewer still runs after try $tries"
done
escape_ended || fail "Escape pressed 3 times: the viewer started from the shortcut still runs"
echo "ok: Escape ended it"

# --- remove ------------------------------------------------------------------------------------------
# An administrator who ran trackview-unpack in the installed folder left its two files in unpack\
printf 'BM' > "$INSTALLED/unpack/race.bmp"
printf 'BM' > "$INSTALLED/unpack/texture.bmp"
msiexec x "$MSI"
[ "$MSI_STATUS" = 0 ] || fail "msiexec /x /qn: status $MSI_STATUS: $(msi_log_text | grep -i -m 5 -E 'error|fail|return value 3')"
left=$(left_behind "$WORK/before" "$MSI")
[ -z "$left" ] || fail "left in the prefix after msiexec /x:
$left"
tr -d '\r' < <(wine uninstaller --list 2>&1) | grep -q '|||trackview$' && fail "Programs and Features still lists trackview"
echo "ok: msiexec /x /qn removed it in $MSI_SECONDS s: no file, folder, shortcut, registry key or value of its own is left"
echo PASS
