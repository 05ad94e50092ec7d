# test_check_command.sh -- trackview-check, with no display at all: one line per file, what the
# viewer will load or the viewer's own refusal word for word; exit statuses 0, 1 and 2; --texture,
# --depth 16 and --save, whose picture is compared with what the file was made of.
# $1: trackview-check; $2: the program that writes the crafted files and their manifest
source "$TRACKVIEW_E2E/lib.sh"

CHECK=$1
CRAFTED=$WORK/crafted
mkdir -p "$CRAFTED"
"$2" "$CRAFTED" || fail "the crafted files could not be written"
unset DISPLAY
cd "$CRAFTED"

# check ARGS...: runs trackview-check (20 s at most); its output in $OUT and $ERR, status in $STATUS
check() {
    STATUS=0
    timeout 20 "$CHECK" "$@" > "$WORK/out" 2> "$WORK/err" || STATUS=$?
    [ "$STATUS" != 124 ] || fail "trackview-check $*: still running after 20 s"
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

# expect_lines NAME STATUS WANT: the last check ended with STATUS and printed exactly WANT, and
# nothing on stderr
expect_lines() {
    [ "$STATUS" = "$2" ] || fail "$1: exit status $STATUS (want $2); stdout: $OUT; stderr: $ERR"
    [ "$OUT" = "$3" ] || fail "$1: stdout is
$OUT
want
$3"
    [ -z "$ERR" ] || fail "$1: stderr: $ERR"
    echo "ok: $1"
}

for f in good_24bit greys_8bit os2_v2_rle24 masks_16bit_565_bgr; do
    [ -f "$f.bmp" ] || fail "the crafted set holds no $f.bmp"
done

# Files that load: size, format, cells and the lowest and highest height (red: 10 + 25x + 60y)
check good_24bit.bmp greys_8bit.bmp os2_v2_rle24.bmp masks_16bit_565_bgr.bmp
expect_lines "files that load" 0 "good_24bit.bmp: 5x3, Windows BMP (40-byte header), 24 bits per pixel: 8 cells, heights 10 to 230
greys_8bit.bmp: 17x17, Windows BMP (40-byte header), 8 bits per pixel with a palette of 256 colours: 256 cells, heights 0 to 255
os2_v2_rle24.bmp: 5x3, OS/2 2.x BMP (64-byte header), 24 bits per pixel, RLE24-compressed: 8 cells, heights 0 to 200
masks_16bit_565_bgr.bmp: 5x3, Windows BMP (52-byte header), 16 bits per pixel, 5-6-5 colour masks (red 001F, green 07E0, blue F800): 8 cells, heights 0 to 255"

# A 16-bit display keeps 5 bits of red: 10 and 230 become 8 and 231
check --depth 16 good_24bit.bmp
expect_lines "--depth 16" 0 "good_24bit.bmp: 5x3, Windows BMP (40-byte header), 24 bits per pixel: 8 cells, heights 8 to 231"

# As the texture the view's limit does not apply, and OpenGL's is not known
check --texture good_24bit.bmp too_wide_for_view.bmp
expect_lines "--texture" 1 "good_24bit.bmp: 5x3, Windows BMP (40-byte header), 24 bits per pixel: loads as the texture, if OpenGL takes a texture of this size (its largest is only known once the viewer's window is open)
too_wide_for_view.bmp: file ends after 0 of 1 rows"

# Every file the viewer refuses, with the viewer's reason; one good file among them does not
# change the status
names=()
want=
while IFS='|' read -r name as_heightmap as_texture _; do
    [ -n "$as_heightmap" ] || continue
    names+=("$name.bmp")
    want+="$name.bmp: $as_heightmap"$'\n'
done < manifest.txt
[ "${#names[@]}" -gt 0 ] || fail "the manifest lists no file the viewer refuses"
check good_24bit.bmp "${names[@]}"
expect_lines "${#names[@]} refused files" 1 "good_24bit.bmp: 5x3, Windows BMP (40-byte header), 24 bits per pixel: 8 cells, heights 10 to 230
${want%$'\n'}"

# Paths that are not regular files: named, and never waited on
mkfifo pipe.bmp
ln -s /dev/zero zero.bmp
mkdir folder.bmp
check pipe.bmp zero.bmp folder.bmp missing.bmp
expect_lines "not regular files" 1 "pipe.bmp: not a regular file: it is a named pipe (FIFO)
zero.bmp: not a regular file: it is a symbolic link to a character device
folder.bmp: not a regular file: it is a directory
missing.bmp: file not found"

# --save: the image as the viewer holds it, as a plain 24-bit BMP. At 24 bits, the file's own
# greys; at 16 bits, red and blue keep their top 5 bits and green its top 6, each repeated into
# the low bits as Allegro's readers give them (100 -> 99 in 5 bits, 101 in 6)
pixels() {
    convert "$1" -depth 8 -colorspace sRGB rgb:- | od -An -v -tu1 -w3
}
bits_per_pixel() {
    od -An -tu2 -j28 -N2 "$1" | tr -d ' '
}
check --save "$WORK/saved_24.bmp" greys_8bit.bmp
[ "$STATUS" = 0 ] || fail "--save: exit status $STATUS: $OUT $ERR"
[ "$(bits_per_pixel "$WORK/saved_24.bmp")" = 24 ] || fail "--save wrote $(bits_per_pixel "$WORK/saved_24.bmp") bits per pixel"
pixels greys_8bit.bmp > "$WORK/made"
pixels "$WORK/saved_24.bmp" > "$WORK/saved_24"
cmp -s "$WORK/made" "$WORK/saved_24" || fail "--save at 24 bits: the greys are not the file's: $(diff "$WORK/made" "$WORK/saved_24" | head)"
echo "ok: --save at 24 bits holds the file's greys"

check --depth 16 --save "$WORK/saved_16.bmp" greys_8bit.bmp
[ "$STATUS" = 0 ] || fail "--save at 16 bits: exit status $STATUS: $OUT $ERR"
awk '{ printf "%4d%4d%4d\n", int($1 / 8) * 8 + int($1 / 32), int($2 / 4) * 4 + int($2 / 64), int($3 / 8) * 8 + int($3 / 32) }' \
    "$WORK/made" > "$WORK/want_16"
pixels "$WORK/saved_16.bmp" | awk '{ printf "%4d%4d%4d\n", $1, $2, $3 }' > "$WORK/saved_16"
cmp -s "$WORK/want_16" "$WORK/saved_16" ||
    fail "--save at 16 bits: not the 5- and 6-bit levels of the greys: $(diff "$WORK/want_16" "$WORK/saved_16" | head)"
echo "ok: --save at 16 bits holds the greys' 16-bit levels"

check --save "$WORK/never.bmp" truncated_rows.bmp
expect_lines "--save of a refused file" 1 "truncated_rows.bmp: file ends after 12 of 64 rows"
[ ! -e "$WORK/never.bmp" ] || fail "--save wrote a file for a refused image"

check --save /nonexistent/folder/out.bmp good_24bit.bmp
[ "$STATUS" = 1 ] || fail "--save into a missing folder: exit status $STATUS (want 1)"
[[ $ERR == "trackview-check: /nonexistent/folder/out.bmp: could not be written: "* ]] ||
    fail "--save into a missing folder: stderr is \"$ERR\""
echo "ok: --save into a missing folder: $ERR"

# --save onto what is not a regular file: refused at once, by what it is, and left as it was;
# a FIFO is refused whether or not something reads it
mkfifo out_pipe.bmp out_read_pipe.bmp
ln -s /dev/null out_null.bmp
mkdir out_folder.bmp
exec 7<> out_read_pipe.bmp          # a reader (and a writer, so that opening it does not wait)
while IFS='|' read -r target kind; do
    check --save "$target" good_24bit.bmp
    [ "$STATUS" = 1 ] || fail "--save onto $kind: exit status $STATUS (want 1): $OUT $ERR"
    [ "$ERR" = "trackview-check: $target: not a regular file: it is $kind" ] ||
        fail "--save onto $kind: stderr is \"$ERR\""
    echo "ok: --save onto $kind: $ERR"
done <<'EOF_CASES'
out_pipe.bmp|a named pipe (FIFO)
out_read_pipe.bmp|a named pipe (FIFO)
out_null.bmp|a symbolic link to a character device
out_folder.bmp|a directory
EOF_CASES
[ -p out_pipe.bmp ] && [ -p out_read_pipe.bmp ] && [ -L out_null.bmp ] && [ -d out_folder.bmp ] ||
    fail "--save changed what it refused: $(ls -l out_*)"
if read -r -t 0 -u 7; then
    fail "--save wrote into a FIFO that had a reader: $(timeout 1 head -c 16 <&7 | od -c | head -n 2)"
fi
exec 7<&-

# An existing file is replaced whole, not written over at its start
check --save "$WORK/fresh.bmp" good_24bit.bmp
head -c 100000 /dev/urandom > out_longer.bmp
check --save out_longer.bmp good_24bit.bmp
[ "$STATUS" = 0 ] || fail "--save onto a longer file: exit status $STATUS: $ERR"
cmp out_longer.bmp "$WORK/fresh.bmp" || fail "--save onto a longer file left its old bytes"
echo "ok: --save onto a longer file replaces it whole"

# Names are the bytes they are, whatever the locale: printed as given, and --save creates the
# file of the name given (Allegro's own file calls re-encode a name in a UTF-8 locale)
cp good_24bit.bmp "трасса 😀.bmp"
cp good_24bit.bmp "$(printf 'caf\351.bmp')"
check --save "$WORK/saved_good.bmp" good_24bit.bmp
for locale in C C.UTF-8; do
    LC_ALL=$locale check --save "сохранено 😀.bmp" "трасса 😀.bmp"
    expect_lines "names in UTF-8, locale $locale" 0 "трасса 😀.bmp: 5x3, Windows BMP (40-byte header), 24 bits per pixel: 8 cells, heights 10 to 230"
    cmp -s "$WORK/saved_good.bmp" "сохранено 😀.bmp" ||
        fail "--save сохранено 😀.bmp, locale $locale: no such file, or not the picture; the folder holds: $(ls)"
    rm "сохранено 😀.bmp"
    LC_ALL=$locale check "$(printf 'caf\351.bmp')"
    expect_lines "a name in ISO 8859-1, locale $locale" 0 "$(printf 'caf\351.bmp'): 5x3, Windows BMP (40-byte header), 24 bits per pixel: 8 cells, heights 10 to 230"
done

# Wrong arguments: status 2, a reason and the usage line on stderr, nothing on stdout
usage="usage: trackview-check [--texture] [--depth 15|16|24|32] [--save OUT.bmp] IMAGE..."
wrong_arguments() {
    local name=$1
    shift
    check "$@"
    [ "$STATUS" = 2 ] || fail "$name: exit status $STATUS (want 2); stdout: $OUT"
    [ -z "$OUT" ] || fail "$name: stdout is \"$OUT\""
    [ "$(tail -n 1 "$WORK/err")" = "$usage" ] || fail "$name: stderr is \"$ERR\""
    echo "ok: $name: $(head -n 1 "$WORK/err")"
}
wrong_arguments "no IMAGE"
wrong_arguments "an unknown option" --colour good_24bit.bmp
wrong_arguments "--depth 8" --depth 8 good_24bit.bmp
wrong_arguments "--depth without a value" good_24bit.bmp --depth
wrong_arguments "--save with two images" --save "$WORK/two.bmp" good_24bit.bmp greys_8bit.bmp
[ ! -e "$WORK/two.bmp" ] || fail "--save with two images wrote a file"

# --help and --version
check --help
[ "$STATUS" = 0 ] && [ "$(head -n 1 "$WORK/out")" = "$usage" ] || fail "--help: status $STATUS, stdout: $OUT"
version=$(sed -n 's/^project(trackview VERSION \([0-9.]*\).*/\1/p' "$TRACKVIEW_SOURCE/CMakeLists.txt")
check --version
expect_lines "--version" 0 "trackview-check $version"
echo PASS
