# tip.sh -- sourced by the key tests of the Linux and the Windows viewer.
# Their scene is a flat heightmap above the eye with a white texture: from the start-up view the
# ceiling fills the top of the window down to a V whose lowest point, the tip, is the far corner.
# Where the tip goes on the screen tells how the view moved.

# tip FILE: prints "X Y", the lowest row of lit pixels and the middle of its lit span
# (half pixels as .5), or "none" when nothing is lit
tip() {
    local box w h x y bottom
    box=$(convert "$1" -bordercolor black -border 1 -fuzz 25% -format '%@' info: 2>/dev/null)
    IFS='x+' read -r w h x y <<< "$box"
    if [ "$w" = 0 ]; then
        echo none
        return
    fi
    bottom=$((y - 1 + h - 1))
    box=$(convert "$1" -crop "640x2+0+$((bottom - 1))" +repage -bordercolor black -border 1 \
          -fuzz 25% -format '%@' info: 2>/dev/null)
    IFS='x+' read -r w h x y <<< "$box"
    awk -v l=$((x - 1)) -v w="$w" -v b="$bottom" 'BEGIN { printf "%.1f %d\n", l + (w - 1) / 2, b }'
}
