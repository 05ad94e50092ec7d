# lib.sh -- shared pieces of the Windows tests: the zip unpacked as a Windows user unpacks it,
# a private Xvfb with a private Wine prefix whose virtual desktop holds the programs, message
# boxes read through Wine's msgbox trace and answered with real clicks and keys, screenshots,
# and the Linux viewer on its own Xvfb to compare with.
# Source it from a test script; the test's environment names:
#   TRACKVIEW_WINDOWS_ZIP  the zip scripts/build-windows writes
#   TRACKVIEW              the Linux viewer, built from the same source
#   TRACKVIEW_SOURCE       the repository
#   TRACKVIEW_VERSION      the project's version, which names the zip's folder
set -euo pipefail

WORK=$(mktemp -d /tmp/trackview-windows.XXXXXX)
# the zip's folder, named with the version, where a Windows user starts the programs
APP=$WORK/app/trackview-${TRACKVIEW_VERSION:?the Windows tests need the project version}
EXE_OUT=$WORK/exe.out              # stdout, stderr and exit status of the last Windows program
EXE_ERR=$WORK/exe.err
EXE_STATUS_FILE=$WORK/exe.status
XVFB_PID=
LINUX_PID=
EXE_PID=

export WINEPREFIX=$WORK/wineprefix
export WINEDEBUG=-all
# Wine takes its ANSI code page from the locale: an English one gives 1252, which holds no
# Cyrillic, Chinese or emoji, so that names in them reach the programs only through UTF-16
export LC_ALL=C.UTF-8
# no Mono or Gecko: the programs need neither, and their installers would ask in a window
export WINEDLLOVERRIDES="mscoree,mshtml="

source "$TRACKVIEW_SOURCE/scripts/xvfb.sh"

cleanup() {
    [ -n "$LINUX_PID" ] && kill -9 "$LINUX_PID" 2>/dev/null || true
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
    fi
    [ -n "$EXE_PID" ] && wait "$EXE_PID" 2>/dev/null || true
    stop_xvfb
    rm -rf "$WORK"
}
trap cleanup EXIT

# fail MESSAGE: ends the test; what the screen showed and the program said is kept for a look
# in a folder failed.* of the folder ctest runs the test in (build-windows/tests)
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ]; then
        local kept
        kept=$(mktemp -d "$PWD/failed.XXXXXX")
        import -window root "$kept/screen.png" 2>/dev/null || true
        xwininfo -root -tree > "$kept/windows.txt" 2>&1 || true
        cp "$EXE_OUT" "$EXE_ERR" "$kept/" 2>/dev/null || true
        echo "the screen, its windows and the program's output are in $kept (message boxes so far: $(box_count))" >&2
    fi
    exit 1
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; after SECONDS the test
# fails saying that WHAT did not come
wait_until() {
    local limit=$1 what=$2
    shift 2
    poll_until "$limit" "$@" || fail "$what did not come within $limit s"
}

# start_xvfb DEPTH WxH: a private X server on a free display; exports DISPLAY
start_xvfb() {
    start_private_xvfb "$@" || fail "Xvfb did not start"
}

stop_xvfb() {
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}

# unpack_zip: the zip into $WORK/app, as Windows' "Extract all" does
unpack_zip() {
    [ -f "$TRACKVIEW_WINDOWS_ZIP" ] || fail "no zip at $TRACKVIEW_WINDOWS_ZIP (run scripts/build-windows)"
    mkdir -p "$WORK/app"
    unzip -q "$TRACKVIEW_WINDOWS_ZIP" -d "$WORK/app"
    [ -f "$APP/trackview.exe" ] || fail "the zip has no $(basename "$APP")/trackview.exe"
}

# --- Wine ----------------------------------------------------------------------------------------

# start_wine: a 24-bit Xvfb and a new Wine prefix whose default desktop is an 800x600 virtual
# desktop, so that `wine PROGRAM` returns the program's own exit status and keys reach it
WINE_DESKTOP_SIZE=800x600
start_wine() {
    start_xvfb 24 "$WINE_DESKTOP_SIZE"
    wineboot -i > "$WORK/wineboot.log" 2>&1 || fail "wineboot could not make a prefix (status $?): $(cat "$WORK/wineboot.log")"
    cat > "$WORK/desktop.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="800x600"
EOF
    wine regedit /S "$WORK/desktop.reg" > /dev/null 2>&1 || fail "regedit could not set the virtual desktop"
    wineserver -w
}

# start_exe DIR PROGRAM [ARGS...]: runs PROGRAM under Wine in DIR, in the background, from a
# clean wineserver (one left winding down makes the next program draw nothing); its message
# boxes are traced to $EXE_ERR
start_exe() {
    local dir=$1
    shift
    wineserver -k 2>/dev/null || true
    wineserver -w
    rm -f "$EXE_STATUS_FILE" "$EXE_OUT" "$EXE_ERR"
    (
        status=0
        cd "$dir" && WINEDEBUG=-all,trace+msgbox wine "$@" > "$EXE_OUT" 2> "$EXE_ERR" || status=$?
        echo "$status" > "$EXE_STATUS_FILE"
    ) &
    EXE_PID=$!
}

exe_ended() {
    [ -s "$EXE_STATUS_FILE" ]
}

exe_running() {
    ! exe_ended
}

# wait_for_exe_exit SECONDS: sets EXE_STATUS to the program's exit status
wait_for_exe_exit() {
    wait_until "$1" "the end of the Windows program" exe_ended
    wait "$EXE_PID" 2>/dev/null || true
    EXE_PID=
    EXE_STATUS=$(cat "$EXE_STATUS_FILE")
}

# press_escape_until_exit: Escape ends the viewer; sets EXE_STATUS
# NOTE: on a loaded machine Wine can hand the viewer the press and the release in one batch,
# and a press the main loop never saw down ends nothing: after 20 s without an end it is
# pressed again (3 times)
press_escape_until_exit() {
    local tries
    for tries in 1 2 3; do
        xdotool keydown Escape sleep 0.5 keyup Escape
        poll_until 20 exe_ended && break
        echo "Escape: the viewer still runs after try $tries"
    done
    wait_for_exe_exit 60
}

# desktop_window: the X window of Wine's virtual desktop
# NOTE: Wine names it "Default - Wine desktop" (Wine 8) or "Wine Desktop" (Wine 10); its class is
# explorer.exe under both, and it is the one mapped top-level window of the screen's size
desktop_window() {
    local id
    for id in $(xdotool search --onlyvisible --class '^explorer\.exe$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q "geometry ${WINE_DESKTOP_SIZE}+" && { echo "$id"; return 0; }
    done
    return 0
}

# gl_area: "X Y" of the viewer's 640x480 drawing area on the screen, or nothing
# NOTE: the area is its own X child window; reading that window back gives black, so pictures
# are cut out of the root window at this place
gl_area() {
    local id x y
    read -r id x y < <(xwininfo -root -tree 2>/dev/null | awk '/ 640x480\+-?[0-9]+\+-?[0-9]+ +\+[0-9]+\+[0-9]+$/ {
        split($NF, p, "+"); print $1, p[2], p[3]; exit }') || return 0
    # the tree lists windows not yet mapped too
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$x $y"
}

gl_area_shown() {
    exe_running || fail "the viewer ended before its window was shown: status $(cat "$EXE_STATUS_FILE"); $(cat "$EXE_OUT" "$EXE_ERR")"
    [ "$(box_count)" = 0 ] || fail "the viewer showed a message box before its window: $(box_texts)"
    [ -n "$(gl_area)" ]
}

# wait_for_viewer: until the viewer's drawing area is on the screen; sets AREA_X and AREA_Y
wait_for_viewer() {
    wait_until 120 "the viewer's 640x480 drawing area" gl_area_shown
    read -r AREA_X AREA_Y < <(gl_area)
}

# start_viewer_exe: starts trackview.exe in the zip's folder and waits for its drawing area
start_viewer_exe() {
    start_exe "$APP" trackview.exe
    wait_for_viewer
}

# focus_viewer: keys go to the viewer from here on: the desktop gets the X focus and the
# viewer's window a click (without a window manager nothing else gives it the keyboard)
focus_viewer() {
    local desktop
    desktop=$(desktop_window)
    [ -n "$desktop" ] || fail "no Wine desktop window"
    xdotool windowfocus --sync "$desktop" mousemove $((AREA_X + 320)) $((AREA_Y + 240)) click 1
}

# wine_picture FILE: the viewer's drawing area, cut out of the screen
wine_picture() {
    import -window root -crop "640x480+$AREA_X+$AREA_Y" +repage "$1"
}

# --- message boxes -------------------------------------------------------------------------------

# box_count: message boxes the program has opened so far
box_count() {
    local n=0
    [ -f "$EXE_ERR" ] && n=$(grep -c ':trace:msgbox:MSGBOX_OnInit' "$EXE_ERR" || true)
    echo "${n:-0}"
}

# box_texts: the texts of the boxes opened so far, in UTF-8, each followed by a line "--" (Wine
# traces them as L"..." with \n, \" and \\, and each UTF-16 unit beyond ASCII as \XXXX: a
# character beyond U+FFFF as its two surrogates)
box_texts() {
    sed -n 's/.*:trace:msgbox:MSGBOX_OnInit L"\(.*\)"$/\1/p' "$EXE_ERR" 2>/dev/null |
        perl -CO -ne 'chomp;
            s/\\(n|r|t|"|\\|[dD][89abAB][0-9a-fA-F]{2}\\[dD][c-fC-F][0-9a-fA-F]{2}|[0-9a-fA-F]{4})/
                $1 eq "n" ? "\n" : $1 eq "r" ? "\r" : $1 eq "t" ? "\t" : length($1) == 4 ? chr(hex $1) :
                length($1) == 9 ? chr(0x10000 + ((hex(substr($1, 0, 4)) - 0xD800) << 10) + hex(substr($1, 5)) - 0xDC00) : $1/ge;
            print "$_\n--\n"'
}

# box_window TITLE: "ID W H X Y" of an on-screen window titled TITLE smaller than the viewer's:
# a message box (Wine first maps a box off-screen at -100,-100, then moves it)
box_window() {
    xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" '$2 == t {
        n = split($(NF - 1), g, /[x+]/); split($NF, a, "+")
        if (a[2] >= 0 && a[3] >= 0 && g[2] < 400) { print $1, g[1], g[2], a[2], a[3]; exit } }'
}

box_on_screen() {
    exe_running || return 0
    [ -n "$(box_window "$1")" ]
}

# dismiss_box TITLE: a click in the box and Return, as a user closes it with OK; BOX_ID is the
# X window of the box answered
BOX_ID=
dismiss_box() {
    local w h x y desktop
    BOX_ID=
    read -r BOX_ID w h x y < <(box_window "$1") || return 0
    desktop=$(desktop_window)
    xdotool windowfocus --sync "$desktop" mousemove $((x + w / 2)) $((y + h / 2)) click 1 key Return
}

# box_closed N: the box answered last has left the screen, a box after the Nth has opened, or
# the program has ended
box_closed() {
    exe_ended || [ "$(box_count)" -gt "$1" ] ||
        { [ -n "$BOX_ID" ] && ! xwininfo -id "$BOX_ID" 2>/dev/null | grep -q 'IsViewable'; }
}

# answer_boxes TITLE: answers every message box the program opens, one after the other, until
# it ends; each box must come within 120 s and go within 60 s
answer_boxes() {
    local title=$1 seen=0
    while true; do
        wait_until 120 "message box $((seen + 1)) or the end of the program" box_or_end $seen
        [ "$(box_count)" -gt "$seen" ] || break
        seen=$((seen + 1))
        answer_box "$title" $seen
    done
}

# answer_boxes_while_running TITLE N: answers the program's first N boxes while it goes on
answer_boxes_while_running() {
    local title=$1 n=$2 seen
    for seen in $(seq "$n"); do
        wait_until 120 "message box $seen" box_or_end $((seen - 1))
        exe_running || fail "the program ended at message box $seen of $n (status $(cat "$EXE_STATUS_FILE"))"
        answer_box "$title" $seen
    done
}

# answer_box TITLE N: answers box N, now open
# NOTE: an answer given before the box takes the keyboard is lost: it is answered again when
# it is still there after 10 s, 6 times at most
answer_box() {
    local title=$1 n=$2 tries
    wait_until 60 "message box $n on the screen" box_on_screen "$title"
    exe_running || return 0
    for tries in 1 2 3 4 5 6; do
        dismiss_box "$title"
        poll_until 10 box_closed "$n" && return 0
    done
    fail "message box $n did not close after 6 answers"
}

# box_or_end N: the program has opened more than N boxes, or ended
box_or_end() {
    exe_ended || [ "$(box_count)" -gt "$1" ]
}

# outside_code_page TEXT...: Wine's ANSI code page (the prefix must exist) holds none of the
# texts, so a program that took them in that code page would get "?" in their place
outside_code_page() {
    local text
    wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP > "$WORK/acp" 2>&1 ||
        fail "Wine's ANSI code page could not be read: $(cat "$WORK/acp")"
    ANSI_CODE_PAGE=$(tr -d '\r' < "$WORK/acp" | awk '$1 == "ACP" { print $3 }')
    [ -n "$ANSI_CODE_PAGE" ] || fail "no ANSI code page in: $(cat "$WORK/acp")"
    for text; do
        if printf '%s' "$text" | iconv -f UTF-8 -t "CP$ANSI_CODE_PAGE" > /dev/null 2>&1; then
            fail "\"$text\" is in Wine's ANSI code page $ANSI_CODE_PAGE: set an English locale (LC_ALL=C.UTF-8)"
        fi
    done
}

# --- the Linux viewer ----------------------------------------------------------------------------

# linux_viewer_start DIR: the Linux viewer in DIR on its own 640x480 24-bit Xvfb, its window
# at the top left
linux_viewer_start() {
    start_xvfb 24 640x480
    (cd "$1" && exec "$TRACKVIEW" > "$WORK/linux.out" 2>&1) &
    LINUX_PID=$!
    wait_until 120 "the Linux viewer's 640x480 window" linux_window_shown
}

linux_window_shown() {
    kill -0 "$LINUX_PID" 2>/dev/null || fail "the Linux viewer ended: $(cat "$WORK/linux.out")"
    xwininfo -root -tree 2>/dev/null | grep -q '"trackview".*640x480'
}

# linux_viewer_stop: Escape, as on Windows; the Linux viewer's status is the Linux tests' concern
linux_viewer_stop() {
    escape_until_ended "$LINUX_PID" 20 || kill -9 "$LINUX_PID" 2>/dev/null || true
    wait "$LINUX_PID" 2>/dev/null || true
    LINUX_PID=
    stop_xvfb
}

linux_picture() {
    import -window root -crop 640x480+0+0 +repage "$1"
}

# --- pictures ------------------------------------------------------------------------------------

# stable_picture GRAB FILE: grabs pictures with GRAB until two in a row are the same and hold
# more than one colour (the view is still, so every frame draws the same picture), within 120 s
stable_picture() {
    local grab=$1 file=$2
    "$grab" "$WORK/grab-a.png"
    wait_until 120 "a still picture of more than one colour" same_picture_again "$grab" "$WORK/grab-a.png"
    cp "$WORK/grab-a.png" "$file"
}

same_picture_again() {
    "$1" "$WORK/grab-b.png"
    local diff
    diff=$(compare -metric AE "$2" "$WORK/grab-b.png" null: 2>&1 || true)
    mv "$WORK/grab-b.png" "$2"
    # one colour is no picture yet: the black before the first frame, or the desktop behind
    [ "$diff" = 0 ] && [ "$(identify -format '%k' "$2")" -gt 1 ]
}

# --- the installer -------------------------------------------------------------------------------
# The installer's tests run Wine's msiexec in a prefix of their own, with winemenubuilder off: it
# would copy each Start-menu shortcut into the Linux desktop's menus (Wine's own doing, not the
# installer's), outside the prefix that the tests compare before and after

# win_path PATH: PATH as Wine's Windows programs name it, through the drive Z:
win_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# msiexec ACTION MSI: Wine's msiexec /ACTION MSI, quietly (/qn), with a verbose log in $MSI_LOG;
# sets MSI_STATUS (Wine cuts a status to 8 bits: 1603, a failed install, comes as 67) and
# MSI_SECONDS, and waits for Wine to have written everything
MSI_RUNS=0
msiexec() {
    local started=$SECONDS
    MSI_RUNS=$((MSI_RUNS + 1))
    MSI_LOG=$WORK/msiexec-$MSI_RUNS.log
    MSI_STATUS=0
    wine msiexec "/$1" "$(win_path "$2")" /qn /l*v "$(win_path "$MSI_LOG")" > "$WORK/msiexec.out" 2>&1 || MSI_STATUS=$?
    wineserver -w
    MSI_SECONDS=$((SECONDS - started))
}

# msi_log_text: the last msiexec's log as text (Wine writes it in UTF-16 or in bytes)
msi_log_text() {
    if [ "$(head -c 2 "$MSI_LOG" | od -An -tx1 | tr -d ' ')" = fffe ]; then
        iconv -f UTF-16 -t UTF-8 "$MSI_LOG" | tr -d '\r'
    else
        tr -d '\r' < "$MSI_LOG"
    fi
}

# msi_property MSI NAME: the value of property NAME in the installer's Property table
msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v n="$2" '$1 == n { print $2 }'
}

# packed_guid GUID: the form Windows Installer's registry keys take of a GUID ({0123...}: each of
# the first three groups reversed, each byte of the last two with its two digits swapped)
packed_guid() {
    perl -e '($g = uc shift) =~ tr/{}-//d;
        print scalar reverse(substr($g, 0, 8)), scalar reverse(substr($g, 8, 4)), scalar reverse(substr($g, 12, 4)),
            join("", map { scalar reverse } unpack("(A2)*", substr($g, 16))), "\n"' "$1"
}

# installer_codes MSI: every code the installer leaves its mark under, plain and packed, one a line:
# its product and upgrade codes and each component's
installer_codes() {
    local code
    {
        msi_property "$1" ProductCode
        msi_property "$1" UpgradeCode
        msiinfo export "$1" Component | tr -d '\r' | awk -F '\t' 'NR > 3 && $2 ~ /^\{/ { print $2 }'
    } | tr -d '{}' | while read -r code; do
        echo "$code"
        packed_guid "$code"
    done
}

# prefix_snapshot DIR: what the Wine prefix holds now, to compare with later: its files and folders
# and its registry
prefix_snapshot() {
    mkdir -p "$1"
    wineserver -w
    (cd "$WINEPREFIX" && find . -path ./dosdevices -prune -o -print | LC_ALL=C sort) > "$1/files"
    cp "$WINEPREFIX"/*.reg "$1/"
}

# left_behind SNAPSHOT MSI...: what the prefix holds now that it did not hold at SNAPSHOT and that is
# the installers' own: files and folders, and registry keys or values that name trackview or any
# code of the MSIs; says each on a line, and nothing when nothing is left
# NOTE: Windows Installer's own folder C:\windows\Installer is made by the first install and stays,
# empty, as on Windows; so do the empty keys under which Windows Installer lists its products
left_behind() {
    local snapshot=$1 msi now=$WORK/now codes=$WORK/codes
    shift
    prefix_snapshot "$now"
    comm -13 "$snapshot/files" "$now/files" | grep -vx './drive_c/windows/Installer' | sed 's/^\./file: /' || true
    [ -z "$(ls -A "$WINEPREFIX/drive_c/windows/Installer" 2>/dev/null)" ] ||
        echo "file: /drive_c/windows/Installer holds $(ls -A "$WINEPREFIX/drive_c/windows/Installer" | tr '\n' ' ')"
    echo trackview > "$codes"
    for msi; do
        installer_codes "$msi" >> "$codes"
    done
    grep -i -h -F -f "$codes" "$now"/*.reg | sed 's/^/registry: /' || true
}

# lnk_fields LNK: the target, working folder and icon of a shell link (MS-SHLLINK), one "NAME=VALUE"
# a line: "target=C:\...", "folder=...", "icon=...", "arguments=..."
lnk_fields() {
    perl -e '
        local $/; open my $f, "<:raw", $ARGV[0] or die "$ARGV[0]: $!"; my $d = <$f>;
        substr($d, 0, 4) eq "L\0\0\0" or die "$ARGV[0] is no shell link\n";
        my $flags = unpack("V", substr($d, 20, 4)); my $p = 76;
        $p += 2 + unpack("v", substr($d, $p, 2)) if $flags & 1;                  # the item id list
        if ($flags & 2) {                                                        # LinkInfo: the local path
            my ($size, $header) = unpack("VV", substr($d, $p, 8));
            my $at = unpack("V", substr($d, $p + 16, 4));
            my ($path) = unpack("Z*", substr($d, $p + $at));
            print "target=$path\n";
            $p += $size;
        }
        my $wide = $flags & 0x80;
        for ([4, "description"], [8, "relative"], [0x10, "folder"], [0x20, "arguments"], [0x40, "icon"]) {
            next unless $flags & $_->[0];
            my $n = unpack("v", substr($d, $p, 2)); $p += 2;
            my $s = $wide ? substr($d, $p, 2 * $n) : substr($d, $p, $n);
            $p += $wide ? 2 * $n : $n;
            $s = pack("U*", unpack("v*", $s)) if $wide;
            $s =~ s/\0+$//;                                                     # Wine counts the NUL
            binmode STDOUT, ":utf8"; print "$_->[1]=$s\n";
        }' "$1"
}

# unix_path WINDOWS_PATH: the file a Windows path of the prefix names (C:\ is drive_c)
unix_path() {
    local p=${1//\\//}
    case $p in
        [Cc]:/*) echo "$WINEPREFIX/drive_c/${p:3}" ;;
        [Zz]:/*) echo "/${p:3}" ;;
        *) echo "$p" ;;
    esac
}
