# test_keys_listing.sh -- Enter lists the heights in message boxes, one after the other, and the
# viewer draws on afterwards; the keypad Enter lists nothing; Escape during a listing does
# nothing; Enter still down when the last box closes starts the listing again from (0, 0).
# Message boxes go to the stand-in xmessage, which records each text; box N waits for the file
# N (or "all") in $XMESSAGE_GATE, so the test decides when each box is dismissed.
source "$TRACKVIEW_E2E/lib.sh"

export XMESSAGE_GATE=$WORK/gate
mkdir -p "$XMESSAGE_GATE"

# dismiss FIRST LAST: dismisses boxes FIRST to LAST, shown now or later
dismiss() {
    local n
    for n in $(seq "$1" "$2"); do
        touch "$XMESSAGE_GATE/$n"
    done
}

# dismiss_all: dismisses every box, shown now or later
dismiss_all() {
    touch "$XMESSAGE_GATE/all"
}

# listed X Y HEIGHT: one recorded message box; Allegro's X11 driver ends the text it hands to
# xmessage with a line feed of its own
listed() {
    printf 'X: %d Y :%d \n hauteur : %d\n\n--\n' "$1" "$2" "$3"
}

# lit_pixels FILE: how many pixels of the picture are not black
lit_pixels() {
    convert "$1" -colorspace gray -threshold 4% -format '%[fx:round(mean*w*h)]' info:
}

# grid_in_view N: N pixels or more of the picture are lit
grid_in_view() {
    screenshot "$WORK/now.ppm"
    [ "$(lit_pixels "$WORK/now.ppm")" -ge "$1" ]
}

# picture_changed_from FILE: the viewer's picture is no longer the one in FILE
picture_changed_from() {
    screenshot "$WORK/now.ppm"
    ! cmp -s "$1" "$WORK/now.ppm"
}

# hold_until_moved KEYS FILE: holds the keys (separated by spaces) together until the picture
# differs from FILE (20 s at most)
hold_until_moved() {
    local k down=() up=()
    for k in $1; do
        down+=(keydown "$k")
        up+=(keyup "$k")
    done
    xdotool mousemove 100 100 "${down[@]}"
    if ! poll_until 20 picture_changed_from "$2"; then
        xdotool "${up[@]}"
        fail "$1 held for 20 s: the picture did not move"
    fi
    xdotool "${up[@]}"
}

# 1. 24-bit screen, a 3 x 3 heightmap: rows 10 20 30 / 40 50 60 / 70 80 90. The listing shows
# the points of the first two columns and rows, row by row, with their exact reds.
start_xvfb 24
make_bmp "$TRACK/Maps/race.bmp" 3 3 \
    10,0,0 20,0,0 30,0,0 \
    40,0,0 50,0,0 60,0,0 \
    70,0,0 80,0,0 90,0,0
make_bmp "$TRACK/Textures/texture_1.bmp" 2 2 255,0,0 0,255,0 0,0,255 255,255,255
start_viewer
wait_for_window
# From the start-up corner the points are far above the field of view: step back along -x
# and -y, until the little grid stands in the window: about 1000 pixels lit 12 steps back, 1700
# at 24, and 1000 again at 45
xdotool mousemove 100 100 keydown j keydown k
if ! poll_until 20 grid_in_view 1000; then
    xdotool keyup j keyup k
    fail "j and k held for 20 s: the grid never came into view"
fi
xdotool keyup j keyup k
stable_picture "$WORK/start.ppm"
lit=$(lit_pixels "$WORK/start.ppm")
[ "$lit" -ge 500 ] || fail "the grid is not in view: only $lit pixels lit"

# The keypad Enter held together with r: r moves the view, so the keys of that hold reached
# the viewer, and no box was shown
dismiss_all
hold_until_moved "KP_Enter r" "$WORK/start.ppm"
stable_picture "$WORK/risen.ppm"
[ "$(boxes)" = 0 ] || fail "the keypad Enter showed a message box: $(cat "$MESSAGES")"

# whole_listings WANT: the boxes shown are one or more whole listings, each the file WANT.
# NOTE: Enter goes up while the first box is shown; a listing that ends before the viewer's
# input thread has seen it go up is followed by another, which is the keyboard's business
whole_listings() {
    local count=$(boxes) size
    size=$(grep -c '^--$' "$1")
    [ "$count" -gt 0 ] && [ $((count % size)) = 0 ] || fail "$count boxes: not whole listings of $size: $(cat "$MESSAGES")"
    for _ in $(seq $((count / size))); do cat "$1"; done > "$WORK/want_all"
    diff "$WORK/want_all" "$MESSAGES" || fail "the boxes are not the listing, in its order, once or more"
}

# new_listing: forgets the boxes shown so far and closes the gate again
new_listing() {
    : > "$MESSAGES"
    rm -f "$XMESSAGE_GATE"/*
}

{ listed 0 0 10; listed 1 0 20; listed 0 1 40; listed 1 1 50; } > "$WORK/listing_24"

# A listing: the 4 points of the first two columns and rows, in row order
new_listing
press_until_box Return
dismiss_all
# The viewer draws on afterwards, the same view as before the listing, and a key moves it
stable_picture "$WORK/listed.ppm"
whole_listings "$WORK/listing_24"
cmp -s "$WORK/risen.ppm" "$WORK/listed.ppm" || fail "the picture changed across the listing"
hold_until_moved r "$WORK/listed.ppm"

# Enter still down when the last box closes: a new listing starts from (0, 0)
new_listing
xdotool mousemove 100 100 keydown Return
wait_for_boxes 1
dismiss 1 4
poll_until 30 boxes_shown 5 || { xdotool keyup Return; fail "Enter held down through a listing: no new listing after it"; }
xdotool keyup Return
[ "$(box 5)" = "X: 0 Y :0 hauteur : 10" ] ||
    fail "Enter held through a listing: box 5 is not (0, 0): $(cat "$MESSAGES")"
dismiss_all
stable_picture "$WORK/relisted.ppm"
whole_listings "$WORK/listing_24"

# Escape down while the boxes are shown does nothing: the listing runs to its end. Escape goes
# up once the second box is shown; the viewer may still see it down when the listing ends, and
# it then ends as Escape at the top of the loop makes it.
new_listing
press_until_box Return
xdotool mousemove 100 100 keydown Escape
dismiss 1 1
poll_until 30 boxes_shown 2 || { xdotool keyup Escape; fail "Escape held during the listing cut it short: $(cat "$MESSAGES")"; }
xdotool keyup Escape
dismiss_all
poll_until 30 frames_reached $(( $(frames) + 2 )) || fail "the viewer neither drew on nor ended after the listing"
whole_listings "$WORK/listing_24"
if viewer_running; then
    press_escape_and_check_exit
else
    wait_for_exit 1
    [ "$VIEWER_STATUS" = 0 ] || fail "the viewer ended with status $VIEWER_STATUS after Escape (want 0)"
fi

# 2. 16-bit screen: red has 5 bits, so heights are Allegro's 5-bit levels
# (0, 8, 16, 24, 33, 41, 49, 57, 66, 74, 82, 90, 99, ... 206, ... 255): 100 -> 99, 200 -> 206, 7 -> 0
stop_xvfb
new_listing
start_xvfb 16
make_bmp "$TRACK/Maps/race.bmp" 4 2 \
    100,0,0 200,0,0 7,0,0 255,0,0 \
    0,0,0 0,0,0 0,0,0 0,0,0
start_viewer
wait_for_window
press_until_box Return
dismiss_all
stable_picture "$WORK/16bit.ppm"
{ listed 0 0 99; listed 1 0 206; listed 2 0 0; } > "$WORK/listing_16"
whole_listings "$WORK/listing_16"
press_escape_and_check_exit
echo "PASS"
