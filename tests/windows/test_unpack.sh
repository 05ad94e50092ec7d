# test_unpack.sh -- trackview-unpack.exe under Wine, run from the zip's folder as a Windows user
# runs it: the example package's messages as boxes in order and status 0, for a package of 2 GiB
# or more too; a missing package shows its one box and ends with 1; a package that ends early, 1;
# a folder is refused as one; wrong arguments, 2. Packages named in Cyrillic, Chinese, with an
# accent and with an emoji and a space are read, their names shown as given; the texts' ISO 8859-1
# bytes reach the boxes as the characters they are (the é of "début").
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# expect_boxes CASE STATUS TEXT...: the last run showed exactly these boxes, in this order,
# and ended with STATUS
expect_boxes() {
    local name=$1 status=$2
    shift 2
    [ "$EXE_STATUS" = "$status" ] || fail "$name: exit status $EXE_STATUS (want $status); stderr: $(grep -v ':trace:' "$EXE_ERR")"
    printf '%s\n--\n' "$@" > "$WORK/expected"
    box_texts > "$WORK/boxes"
    if ! cmp -s "$WORK/boxes" "$WORK/expected"; then
        echo "--- expected" >&2; od -c "$WORK/expected" >&2
        echo "--- shown" >&2; od -c "$WORK/boxes" >&2
        fail "$name: the message boxes differ"
    fi
    echo "ok: $name: $# boxes, status $status"
}

# run_unpack CASE ARGS...: runs the command in the zip's folder and answers its boxes
run_unpack() {
    start_exe "$APP" trackview-unpack.exe "$@"
    answer_boxes trackview-unpack
    wait_for_exe_exit 60
}

unpack_zip
start_wine

DEBUT=début
printf 'C/C5/AB/' > "$APP/example.pak"
printf 'old picture' > "$APP/unpack/race.bmp"
run_unpack example.pak
expect_boxes "example package" 0 "$DEBUT" lecture "mode OK 47 67" 53 47 ok "posi 1" "posi 2" AB
for f in race.bmp texture.bmp; do
    [ -f "$APP/unpack/$f" ] || fail "example package: unpack/$f not created"
    [ -s "$APP/unpack/$f" ] && fail "example package: unpack/$f not emptied"
done

# Packages of 2 GiB and of more than 4 GiB, the example's header at their start: read as any
# other (a size in 32 bits, as the C runtime's lseek gives it on 64-bit Windows, has none for
# them); the rest of each file is a hole, which takes no room on the disk
for size in 2147483648 4294967306; do
    cp "$APP/example.pak" "$APP/large.pak"
    truncate -s "$size" "$APP/large.pak"
    run_unpack large.pak
    expect_boxes "package of $size bytes" 0 "$DEBUT" lecture "mode OK 47 67" 53 47 ok "posi 1" "posi 2" AB
    rm "$APP/large.pak"
done

run_unpack missing.pak
expect_boxes "missing package" 1 "$(printf 'loading error \n file : "missing.pak" not found')"

printf 'xxC\001' > "$APP/short.pak"
run_unpack short.pak
expect_boxes "package ending in its mode bytes" 1 "$DEBUT" lecture \
    'track package "short.pak" ended early: end of file in the two mode bytes'

# Names outside Wine's code page, and one inside it; each package ends in its mode bytes, so that
# its name is shown. The name field's bytes are ISO 8859-1 too: \351 is é.
outside_code_page пакет 赛道 😀
for name in пакет.pak 赛道.pak café.pak "my 😀 package.pak"; do
    printf 'C\001' > "$APP/$name"
    run_unpack "$name"
    expect_boxes "package $name" 1 "$DEBUT" lecture "track package \"$name\" ended early: end of file in the two mode bytes"
done
printf 'C\001\002/\351t\351/' > "$APP/трасса.pak"
run_unpack трасса.pak
expect_boxes "package трасса.pak, name field été" 0 "$DEBUT" lecture "mode OK 1 2" 47 ok "posi 1" "posi 2" "posi 3" été
run_unpack пропал.pak
expect_boxes "missing package пропал.pak" 1 "$(printf 'loading error \n file : "пропал.pak" not found')"

mkdir "$APP/папка"
printf 'old picture' > "$APP/unpack/race.bmp"
run_unpack папка
expect_boxes "folder папка" 1 'track package "папка": not a regular file: it is a directory'
[ -s "$APP/unpack/race.bmp" ] && fail "folder папка: unpack/race.bmp not emptied"

start_exe "$APP" trackview-unpack.exe
wait_for_exe_exit 60
[ "$EXE_STATUS" = 2 ] || fail "no argument: exit status $EXE_STATUS (want 2)"
grep -q '^usage: trackview-unpack PACKAGE' "$EXE_ERR" || fail "no argument: no usage line on stderr: $(cat "$EXE_ERR")"
[ "$(box_count)" = 0 ] || fail "no argument: a message box was shown"
echo "ok: no argument: usage, status 2"
echo PASS
