# test_check.sh -- trackview-check.exe under Wine, run from the zip's folder as a Windows user
# runs it: for the bundled track, a texture and a file that is no BMP it prints, line for line,
# what the Linux trackview-check built from the same source prints, with the same exit status.
# Names in Cyrillic, Chinese, with an accent and with an emoji and a space are opened and printed
# as given: in UTF-8 down a pipe, through the console's wide output on a console; --save creates
# the file of the name given.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
LINUX_CHECK=$(dirname "$TRACKVIEW")/trackview-check

# same_as_linux CASE ARGS...: both commands, run in the zip's folder with these arguments,
# print the same lines (Windows ends them with CR LF) and end with the same status
same_as_linux() {
    local name=$1 linux_status=0
    shift
    (cd "$APP" && exec "$LINUX_CHECK" "$@") > "$WORK/linux.out" 2>&1 || linux_status=$?
    start_exe "$APP" trackview-check.exe "$@"
    wait_for_exe_exit 120
    tr -d '\r' < "$EXE_OUT" > "$WORK/windows.out"
    diff "$WORK/linux.out" "$WORK/windows.out" > "$WORK/check.diff" ||
        fail "$name: the Windows lines differ from the Linux ones (< Linux, > Windows): $(cat "$WORK/check.diff")"
    [ "$EXE_STATUS" = "$linux_status" ] || fail "$name: exit status $EXE_STATUS on Windows, $linux_status on Linux"
    echo "ok: $name: status $EXE_STATUS: $(head -n 1 "$WORK/windows.out")"
}

unpack_zip
start_wine
printf 'GIF89a, not a BMP' > "$APP/not-a-bmp.bmp"

same_as_linux "bundled track" 'Maps/race.bmp'
same_as_linux "texture, at 16 bits" --texture --depth 16 'Textures/texture_1.bmp'
same_as_linux "a file that is no BMP, and one that is missing" 'not-a-bmp.bmp' 'missing.bmp'
[ "$EXE_STATUS" = 1 ] || fail "refused files: exit status $EXE_STATUS (want 1)"

# Names outside Wine's code page, and one inside it (café, whose é the code page holds as 0xE9)
outside_code_page трасса 赛道 😀
names=(трасса.bmp 赛道.bmp café.bmp "my 😀 track.bmp")
for name in "${names[@]}"; do
    cp "$APP/Maps/race.bmp" "$APP/$name"
done
same_as_linux "names in any script" "${names[@]}" пропал.bmp

# --save under such a name writes what the Linux command writes
"$LINUX_CHECK" --save "$WORK/linux.bmp" "$APP/Maps/race.bmp" > /dev/null || fail "the Linux --save failed"
start_exe "$APP" trackview-check.exe --save "сохранено 😀.bmp" 赛道.bmp
wait_for_exe_exit 120
[ "$EXE_STATUS" = 0 ] || fail "--save сохранено 😀.bmp: exit status $EXE_STATUS: $(cat "$EXE_OUT" "$EXE_ERR")"
[ -f "$APP/сохранено 😀.bmp" ] || fail "--save сохранено 😀.bmp: no such file; the folder holds: $(ls "$APP")"
cmp -s "$WORK/linux.bmp" "$APP/сохранено 😀.bmp" || fail "--save сохранено 😀.bmp: not the picture the Linux command saves"
echo "ok: --save сохранено 😀.bmp"

# On a console the names are written as characters: under a terminal Wine gives the program a
# console, which shows UTF-8 bytes written to it as characters of its own code page instead
# NOTE: Wine's console shows a character beyond U+FFFF (an emoji) as two U+FFFD: left out here
wineserver -k 2>/dev/null || true
wineserver -w
(cd "$APP" && timeout 120 script -qec "wine trackview-check.exe трасса.bmp 赛道.bmp café.bmp" "$WORK/typescript") \
    < /dev/null > /dev/null 2>&1 || fail "trackview-check.exe on a console: status $?: $(cat -v "$WORK/typescript")"
for name in трасса.bmp 赛道.bmp café.bmp; do
    grep -qF "$name: 96x96" "$WORK/typescript" || fail "on a console, $name is not shown as given: $(cat -v "$WORK/typescript")"
done
echo "ok: on a console the names are shown as given"
echo PASS
