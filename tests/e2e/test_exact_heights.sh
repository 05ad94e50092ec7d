# test_exact_heights.sh -- an 8-bit greyscale heightmap holding all 256 greys, its palette
# shuffled: on a 24-bit screen the Enter listing shows every grey exactly as its height; on a
# 16-bit screen each grey as the 5-bit level that a 24-bit file of the same grey gives.
# $1: the program that writes the crafted files (see write_crafted_bmps.cpp)
source "$TRACKVIEW_E2E/lib.sh"

export XMESSAGE_GATE=$WORK/gate
mkdir -p "$XMESSAGE_GATE"

CRAFTED=$WORK/crafted
mkdir -p "$CRAFTED"
"$1" "$CRAFTED" || fail "the crafted files could not be written"
GREYS=$CRAFTED/greys_8bit.bmp
[ -f "$GREYS" ] || fail "the crafted set holds no greys_8bit.bmp"

# The greys as ImageMagick reads the file, one per pixel, row by row: the 17 x 17 map's first
# 16 columns and rows, the points the listing shows, hold all 256 of them
convert "$GREYS" -depth 8 -colorspace sRGB rgb:- | od -An -v -tu1 -w3 | awk '{ print $1 }' > "$WORK/greys"
[ "$(wc -l < "$WORK/greys")" = 289 ] || fail "ImageMagick reads $(wc -l < "$WORK/greys") pixels, not 17 x 17"
[ "$(awk 'NR <= 272 && (NR - 1) % 17 < 16' "$WORK/greys" | sort -n | uniq | wc -l)" = 256 ] ||
    fail "the listed points of greys_8bit.bmp do not hold all 256 greys"

# listing LEVELS: the recorded boxes of a whole listing, each grey g shown as height LEVELS(g):
# "exact" for g itself, "5bit" for Allegro's 5-bit level of g (its top 5 bits, repeated: 100 -> 99)
listing() {
    awk -v levels="$1" '
        (NR - 1) % 17 < 16 && NR <= 272 {
            g = $1
            if (levels == "5bit") g = int(g / 8) * 8 + int(g / 32)
            printf "X: %d Y :%d \n hauteur : %d\n\n--\n", (NR - 1) % 17, int((NR - 1) / 17), g
        }' "$WORK/greys"
}

# list_heights DEPTH LEVELS: on a DEPTH-bit screen, Enter lists the 256 heights, each as LEVELS
# says, and the viewer draws on afterwards
list_heights() {
    local depth=$1 levels=$2
    start_xvfb "$depth"
    cp "$GREYS" "$TRACK/Maps/race.bmp"
    make_solid_bmp "$TRACK/Textures/texture_1.bmp" 4 4 0 160 0
    : > "$MESSAGES"
    rm -f "$XMESSAGE_GATE"/*
    start_viewer
    wait_for_window
    press_until_box Return
    touch "$XMESSAGE_GATE/all"
    wait_for_boxes 256 120
    # the viewer draws again once the listing is over
    wait_for_frames 2 60

    # one line per box, so that a difference names its point
    listing "$levels" | paste -d ' ' - - - - > "$WORK/want_$depth"
    head -n $((256 * 4)) "$MESSAGES" | paste -d ' ' - - - - > "$WORK/got_$depth"
    diff "$WORK/want_$depth" "$WORK/got_$depth" > "$WORK/diff_$depth" ||
        fail "$depth-bit screen: the listed heights are not the greys' $levels heights: $(head -n 20 "$WORK/diff_$depth")"
    press_escape_and_check_exit
    stop_xvfb
    echo "ok: $depth-bit screen: 256 heights, $levels"
}

list_heights 24 exact
list_heights 16 5bit
echo PASS
