# test_check.sh -- trackview-check.exe under Wine, run from the zip's folder as a Windows user
# runs it: for the bundled track, a texture and a file that is no BMP it prints, line for line,
# what the Linux trackview-check built from the same source prints, with the same exit status.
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
echo PASS
