# test_picture.sh -- the start-up picture trackview.exe draws under Wine of a small crafted
# track is the picture the Linux viewer draws of the same track: same size, and nearly every
# pixel equal (the tolerance is explained below). The zip is unpacked into a folder named in
# Cyrillic and Chinese, outside Wine's code page, and the viewer started there.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

unpack_zip
mv "$WORK/app" "$WORK/Трассы 赛道"
APP="$WORK/Трассы 赛道/${APP#"$WORK/app/"}"

# A 24 x 24 track with slopes both ways, steps and a ridge, so that the cells split along both
# diagonals, gentle enough to stay in the 90-degree view from the corner at ground level; a texture in four coloured quadrants, so that a turned or flipped texture shows
track=$WORK/track
mkdir -p "$track/Maps" "$track/Textures"
awk 'BEGIN {
    printf "P3\n24 24\n255\n"
    for (y = 0; y < 24; y++)
        for (x = 0; x < 24; x++) {
            h = 2 + int(x / 2) + int(y / 3) + 3 * (int(x / 6) % 2)
            if (x + y == 20 || x + y == 21) h += 5
            printf "%d 40 20\n", h
        }
}' > "$WORK/heights.ppm"
convert "$WORK/heights.ppm" -type truecolor BMP3:"$track/Maps/race.bmp"
convert -size 4x4 xc:red -size 4x4 xc:lime +append \( -size 4x4 xc:blue -size 4x4 xc:yellow +append \) \
    -append -type truecolor BMP3:"$track/Textures/texture_1.bmp"
# The Windows user's folder gets the same track in place of the bundled one
cp "$track/Maps/race.bmp" "$APP/Maps/race.bmp"
cp "$track/Textures/texture_1.bmp" "$APP/Textures/texture_1.bmp"

linux_viewer_start "$track"
stable_picture linux_picture "$WORK/linux.png"
linux_viewer_stop

start_wine
outside_code_page Трассы 赛道
start_viewer_exe
stable_picture wine_picture "$WORK/windows.png"

size=$(identify -format '%wx%h' "$WORK/windows.png")
[ "$size" = 640x480 ] || fail "the Windows viewer draws $size, not 640x480"

# Tolerance. Both viewers hand the same GL calls to the same Mesa llvmpipe rasteriser, so the
# pictures are expected to be equal pixel for pixel (and were, when this test was written).
# One thing may still differ: the depth buffer. The viewer only suggests 8 bits; GLX on Linux
# and Wine's pixel format choice on Windows each give what they have, and with another depth
# precision, where two strips meet at nearly the same depth (the steps, the ridge's silhouette),
# the other strip may win a few pixels. So up to 0.1 % of the pixels (307) may differ by more
# than 1 % in a channel. A wrong view, a flipped or turned texture, a wrong split or a 16-bit
# colour depth changes thousands.
exact=$(compare -metric AE "$WORK/linux.png" "$WORK/windows.png" null: 2>&1 || true)
differing=$(compare -metric AE -fuzz 1% "$WORK/linux.png" "$WORK/windows.png" "$WORK/diff.png" 2>&1 || true)
echo "pixels that differ: $exact of 307200; by more than 1 %: $differing (at most 307)"
if ! [ "$differing" -le 307 ] 2>/dev/null; then
    saved=$(mktemp -d /tmp/trackview-windows-picture.XXXXXX)
    cp "$WORK/linux.png" "$WORK/windows.png" "$WORK/diff.png" "$saved/"
    fail "the Windows picture differs from the Linux one in $differing pixels (at most 307): linux.png, windows.png and diff.png are in $saved"
fi

focus_viewer
press_escape_until_exit
[ "$EXE_STATUS" = 0 ] || fail "Escape ended the Windows viewer with status $EXE_STATUS (want 0)"
echo PASS
