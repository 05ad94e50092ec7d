# test_picture_view.sh -- the viewer's start-up picture, pixel by pixel, against the picture the
# view must give (worked out by view_oracle, which casts a ray per pixel), on a 24-bit screen:
#   hills   32 x 32: hills in front hide parts of the slope behind them, so the picture is only
#           right with the nearer surface drawn over the farther one
#   large   256 x 256: the far corner stands 360 units ahead, inside the far plane (the
#           diagonal of the box, 442.8), and must be drawn
# Both wear a texture of smooth ramps in all three colours, so any loss of colour precision in
# the texture shows.
# $1: view_oracle
source "$TRACKVIEW_E2E/lib.sh"
ORACLE=$1

# heightmap W H TOP: a W x H binary PPM of a bowl, 0 at the start-up corner and rising with the
# square of the distance from it to TOP at the far corner, so that the eye looks down on every
# part of it; on a small map three hills stand in front. Red = green = blue = height.
heightmap() {
    awk -v w="$1" -v h="$2" -v top="$3" 'BEGIN {
        printf "P3\n%d %d\n255\n", w, h
        k = top / ((w - 1) ^ 2 + (h - 1) ^ 2)
        for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
            z = k * (x ^ 2 + y ^ 2)
            if (w <= 64) {
                z += 9 * exp(-((x - 9) ^ 2 + (y - 11) ^ 2) / 8)
                z += 11 * exp(-((x - 14) ^ 2 + (y - 7) ^ 2) / 10)
                z += 8 * exp(-((x - 17) ^ 2 + (y - 17) ^ 2) / 6)
            }
            z = int(z + 0.5)
            printf "%d %d %d\n", z, z, z
        }
    }' | convert ppm:- ppm:-
}

# texture: 16 x 16, red rising across, green down, blue along the diagonal and back: large
# texels keep most of each cell's picture a magnified, smoothly filtered one
texture() {
    awk 'BEGIN {
        printf "P3\n16 16\n255\n"
        for (y = 0; y < 16; y++) for (x = 0; x < 16; x++)
            printf "%d %d %d\n", 10 + 15 * x, 10 + 15 * y, (x + y < 16 ? 10 + 15 * (x + y) : 10 + 15 * (31 - x - y))
    }' | convert ppm:- ppm:-
}

# check_view NAME W H TOP: the viewer's picture of that track against the oracle's
check_view() {
    local name=$1
    heightmap "$2" "$3" "$4" | convert ppm:- -type truecolor BMP3:"$TRACK/Maps/race.bmp"
    texture | convert ppm:- -type truecolor BMP3:"$TRACK/Textures/texture_1.bmp"
    # what the oracle reads is what the viewer read
    convert "$TRACK/Maps/race.bmp" "$WORK/heights.ppm"
    convert "$TRACK/Textures/texture_1.bmp" "$WORK/texture.ppm"

    start_viewer
    wait_for_window 60
    stable_picture "$WORK/$name.ppm"
    "$ORACLE" "$WORK/heights.ppm" "$WORK/texture.ppm" "$WORK/$name.ppm" > "$WORK/oracle.txt" && status=0 || status=$?
    sed "s/^/$name: /" "$WORK/oracle.txt"
    [ "$status" = 0 ] || fail "$name: the picture is not the view of the track (see the counts above)"
    press_escape_and_check_exit
}

start_xvfb 24
check_view hills 32 32 30
# the hills must hide enough of the slope for the depth test to matter
hidden=$(awk '/without the depth test/ { print $5 }' "$WORK/oracle.txt")
compared=$(awk '/^compared/ { print $2 }' "$WORK/oracle.txt")
[ "$hidden" -ge $((compared / 20)) ] ||
    fail "hills: only $hidden of $compared pixels depend on the depth test: the track does not test it"
check_view large 256 256 200
echo PASS
