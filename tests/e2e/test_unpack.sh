# test_unpack.sh -- trackview-unpack on real files: message boxes under Xvfb, stdout without a
# display, exit statuses, and the output files in ./unpack of the working directory; what is not
# a file (a FIFO nobody writes to, a pipe as /dev/stdin) refused at once; names of any bytes
source "$TRACKVIEW_E2E/lib.sh"

# run_unpack DIR ARGS...: runs the command in DIR; its stdout and stderr go to $WORK/out and
# $WORK/err, and its exit status to $STATUS
run_unpack() {
    local dir=$1
    shift
    STATUS=0
    (cd "$dir" && exec "$TRACKVIEW_UNPACK" "$@" > "$WORK/out" 2> "$WORK/err") || STATUS=$?
}

# same_bytes WHAT ACTUAL EXPECTED: byte-for-byte comparison, shown as od on a difference
same_bytes() {
    if ! cmp -s "$2" "$3"; then
        echo "--- expected" >&2; od -c "$3" >&2
        echo "--- actual" >&2; od -c "$2" >&2
        fail "$1"
    fi
}

# boxes TEXT...: what the stand-in xmessage records for these texts, one box each
# (Allegro's X11 driver hands xmessage each text with a line feed after it)
boxes() {
    local text
    for text; do
        printf '%s\n\n--\n' "$text"
    done
}

DEBUT=$(printf 'd\351but')
printf 'cc\000/C\001\002\065/AB/rest, never read/' > "$TRACK/package"
printf 'C\001' > "$TRACK/short"
COMPLETE=("$DEBUT" lecture "mode OK 1 2" 53 47 ok "posi 1" "posi 2" AB)

# With a display: one box per message, the é as the byte 0xE9; output files created or emptied
start_xvfb
printf 'old picture' > "$TRACK/unpack/texture.bmp"
run_unpack "$TRACK" package
[ "$STATUS" = 0 ] || fail "complete package: exit status $STATUS (want 0): $(cat "$WORK/err")"
boxes "${COMPLETE[@]}" > "$WORK/expected"
same_bytes "complete package: message boxes" "$MESSAGES" "$WORK/expected"
[ -s "$WORK/out" ] && fail "complete package: stdout not empty with a display: $(cat "$WORK/out")"
for f in race.bmp texture.bmp; do
    [ -f "$TRACK/unpack/$f" ] || fail "unpack/$f not created"
    [ -s "$TRACK/unpack/$f" ] && fail "unpack/$f not empty"
done

: > "$MESSAGES"
run_unpack "$TRACK" missing
[ "$STATUS" = 1 ] || fail "missing package: exit status $STATUS (want 1)"
boxes "$(printf 'loading error \n file : "missing" not found')" > "$WORK/expected"
same_bytes "missing package: message box" "$MESSAGES" "$WORK/expected"

: > "$MESSAGES"
run_unpack "$TRACK" short
[ "$STATUS" = 1 ] || fail "short package: exit status $STATUS (want 1)"
boxes "$DEBUT" lecture 'track package "short" ended early: end of file in the two mode bytes' > "$WORK/expected"
same_bytes "short package: message boxes" "$MESSAGES" "$WORK/expected"

# The output files belong to the working directory, whatever folder the package is in
mkdir -p "$WORK/elsewhere/unpack"
rm -f "$TRACK/unpack/race.bmp" "$TRACK/unpack/texture.bmp"
run_unpack "$WORK/elsewhere" "$TRACK/package"
[ "$STATUS" = 0 ] || fail "package by absolute path: exit status $STATUS (want 0)"
[ -f "$WORK/elsewhere/unpack/race.bmp" ] && [ -f "$WORK/elsewhere/unpack/texture.bmp" ] \
    || fail "output files not created in ./unpack of the working directory"
[ -e "$TRACK/unpack/race.bmp" ] && fail "output file created beside the package instead"

# A display but no xmessage to show a box with: each message goes to stdout, one line each
: > "$MESSAGES"
(PATH=/nonexistent; run_unpack "$TRACK" package; exit "$STATUS") || fail "no xmessage: exit status $? (want 0)"
printf '%s\n' "${COMPLETE[@]}" > "$WORK/expected"
same_bytes "no xmessage: stdout" "$WORK/out" "$WORK/expected"
[ -s "$MESSAGES" ] && fail "no xmessage: the stand-in was run"
stop_xvfb

# DISPLAY names a server that nobody runs: the same as with no display at all
unserved=
for n in $(seq 900 999); do
    [ -e "/tmp/.X11-unix/X$n" ] || { unserved=":$n"; break; }
done
[ -n "$unserved" ] || fail "every display from :900 to :999 is in use"
(DISPLAY=$unserved; run_unpack "$TRACK" package; exit "$STATUS") || fail "DISPLAY $unserved: exit status $? (want 0)"
same_bytes "DISPLAY $unserved, served by nobody: stdout" "$WORK/out" "$WORK/expected"

# Without a display: each message is one line on stdout, its bytes unchanged (é is 0xE9)
: > "$MESSAGES"
printf 'old picture' > "$TRACK/unpack/race.bmp"
(unset DISPLAY; run_unpack "$TRACK" package; exit "$STATUS") || fail "no display: exit status $? (want 0)"
printf '%s\n' "${COMPLETE[@]}" > "$WORK/expected"
same_bytes "no display: stdout" "$WORK/out" "$WORK/expected"
[ -s "$MESSAGES" ] && fail "no display: a message box was opened"
[ -s "$TRACK/unpack/race.bmp" ] && fail "no display: unpack/race.bmp not emptied"

STATUS=0
(unset DISPLAY; run_unpack "$TRACK" missing; exit "$STATUS") || STATUS=$?
[ "$STATUS" = 1 ] || fail "no display, missing package: exit status $STATUS (want 1)"
printf 'loading error \n file : "missing" not found\n' > "$WORK/expected"
same_bytes "no display, missing package: stdout" "$WORK/out" "$WORK/expected"

# What is not a regular file is refused by what it is, without waiting, after the output files
# are emptied: a FIFO nobody writes to, and pipes named as /dev/stdin and as <(...)
# not_a_file CASE INPUT ARGS...: trackview-unpack without a display in $TRACK, INPUT on its
# standard input, stopped after 20 s
not_a_file() {
    local name=$1 input=$2
    shift 2
    STATUS=0
    (cd "$TRACK" && unset DISPLAY && exec timeout 20 "$TRACKVIEW_UNPACK" "$@" < "$input" > "$WORK/out" 2> "$WORK/err") ||
        STATUS=$?
    [ "$STATUS" != 124 ] || fail "$name: trackview-unpack still waits after 20 s"
    [ "$STATUS" = 1 ] || fail "$name: exit status $STATUS (want 1): $(cat "$WORK/out" "$WORK/err")"
}
mkfifo "$TRACK/fifo"
printf 'old picture' > "$TRACK/unpack/race.bmp"
not_a_file "FIFO nobody writes to" /dev/null fifo
printf 'track package "fifo": not a regular file: it is a named pipe (FIFO)\n' > "$WORK/expected"
same_bytes "FIFO: stdout" "$WORK/out" "$WORK/expected"
[ -s "$TRACK/unpack/race.bmp" ] && fail "FIFO: unpack/race.bmp not emptied"
not_a_file "a pipe as /dev/stdin" <(printf 'C\001\002/AB/') /dev/stdin
printf 'track package "/dev/stdin": not a regular file: it is a symbolic link to a named pipe (FIFO)\n' > "$WORK/expected"
same_bytes "a pipe as /dev/stdin: stdout" "$WORK/out" "$WORK/expected"
not_a_file "a pipe as <(...)" /dev/null <(printf 'C\001\002/AB/')
grep -qx 'track package "/dev/fd/[0-9]*": not a regular file: it is a symbolic link to a named pipe (FIFO)' "$WORK/out" ||
    fail "a pipe as <(...): stdout is $(cat "$WORK/out")"

# Names are the bytes they are, whatever the locale: UTF-8 and ISO 8859-1 names are found
cp "$TRACK/package" "$TRACK/пакет 😀.pak"
cp "$TRACK/package" "$TRACK/$(printf 'caf\351.pak')"
printf 'C\001' > "$TRACK/короткий.pak"
for locale in C C.UTF-8; do
    (unset DISPLAY; export LC_ALL=$locale; run_unpack "$TRACK" "пакет 😀.pak"; exit "$STATUS") ||
        fail "package пакет 😀.pak, locale $locale: exit status $?: $(cat "$WORK/out")"
    (unset DISPLAY; export LC_ALL=$locale; run_unpack "$TRACK" "$(printf 'caf\351.pak')"; exit "$STATUS") ||
        fail "package caf\351.pak, locale $locale: exit status $?: $(cat "$WORK/out")"
    STATUS=0
    (unset DISPLAY; export LC_ALL=$locale; run_unpack "$TRACK" короткий.pak; exit "$STATUS") || STATUS=$?
    printf '%s\n' "$DEBUT" lecture 'track package "короткий.pak" ended early: end of file in the two mode bytes' > "$WORK/expected"
    same_bytes "package короткий.pak, locale $locale: stdout" "$WORK/out" "$WORK/expected"
done

# "--" ends the options: a package whose name starts with "-" is read like any other
cp "$TRACK/package" "$TRACK/--help"
(unset DISPLAY; run_unpack "$TRACK" -- --help; exit "$STATUS") || fail "package named --help after --: exit status $? (want 0)"
printf '%s\n' "${COMPLETE[@]}" > "$WORK/expected"
same_bytes "package named --help after --: stdout" "$WORK/out" "$WORK/expected"

# Wrong arguments: the usage line and status 2, and nothing opened or created
rm -f "$TRACK/unpack/race.bmp" "$TRACK/unpack/texture.bmp"
for args in "" "package extra" "-- package extra" "--"; do
    run_unpack "$TRACK" $args
    [ "$STATUS" = 2 ] || fail "arguments '$args': exit status $STATUS (want 2)"
    [ "$(cat "$WORK/err")" = "usage: trackview-unpack PACKAGE" ] || fail "arguments '$args': stderr $(cat "$WORK/err")"
    [ -s "$WORK/out" ] && fail "arguments '$args': stdout not empty"
    [ -e "$TRACK/unpack/race.bmp" ] && fail "arguments '$args': the reader ran"
done
# Unknown options, named on stderr before the usage line (arguments:the option named)
for case in "-x package:-x" "package --hlep:--hlep"; do
    args=${case%:*}
    run_unpack "$TRACK" $args
    [ "$STATUS" = 2 ] || fail "arguments '$args': exit status $STATUS (want 2)"
    printf 'trackview-unpack: unknown option %s\nusage: trackview-unpack PACKAGE\n' "${case##*:}" > "$WORK/expected"
    same_bytes "arguments '$args': stderr" "$WORK/err" "$WORK/expected"
    [ -e "$TRACK/unpack/race.bmp" ] && fail "arguments '$args': the reader ran"
done

# --help and --version, wherever they stand: on stdout, status 0, and the reader does not run
: "${TRACKVIEW_VERSION:?the test needs the project version in TRACKVIEW_VERSION}"
for args in "--help" "package --help" "--version" "--version package"; do
    run_unpack "$TRACK" $args
    [ "$STATUS" = 0 ] || fail "arguments '$args': exit status $STATUS (want 0): $(cat "$WORK/out" "$WORK/err")"
    [ -s "$WORK/err" ] && fail "arguments '$args': stderr not empty: $(cat "$WORK/err")"
    [ -e "$TRACK/unpack/race.bmp" ] && fail "arguments '$args': the reader ran"
    case $args in
    *--help*)
        [ "$(head -n 1 "$WORK/out")" = "usage: trackview-unpack PACKAGE" ] ||
            fail "arguments '$args': stdout does not start with the usage line: $(cat "$WORK/out")"
        grep -q -- '--version' "$WORK/out" || fail "arguments '$args': the help does not name --version" ;;
    *)
        [ "$(cat "$WORK/out")" = "trackview-unpack $TRACKVIEW_VERSION" ] ||
            fail "arguments '$args': stdout '$(cat "$WORK/out")' (want 'trackview-unpack $TRACKVIEW_VERSION')" ;;
    esac
done
echo "trackview-unpack: all checks passed"
