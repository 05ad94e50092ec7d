# test_keys_view.sh -- every camera key turns or moves the picture its own way, and a held key
# steps the camera once per 20 ms tick.
#
# The scenes: a flat heightmap at height Z with a white texture. The eye starts at grid point
# (0, 0, 0), under this ceiling, looking toward the far corner: the ceiling fills the top of the
# window down to a V whose lowest point, the tip, is that corner, in the middle column. Where
# the tip goes on the screen tells how the view moved.
source "$TRACKVIEW_E2E/lib.sh"
source "$TRACKVIEW_E2E/tip.sh"

# ceiling_viewer W H Z: starts the viewer on a flat W x H heightmap at height Z, white texture
ceiling_viewer() {
    make_solid_bmp "$TRACK/Maps/race.bmp" "$1" "$2" "$3" 0 0
    make_solid_bmp "$TRACK/Textures/texture_1.bmp" 8 8 255 255 255
    start_viewer
    wait_for_window
}

# start_tip Z AHEAD: screenshot of the start-up view; sets before to its tip. With the far
# corner AHEAD units ahead of the eye and Z above it, the tip sits Z/AHEAD of the half height
# above the middle row, at row 240 * (1 - Z/AHEAD), and about in the middle column
start_tip() {
    local want
    stable_picture "$WORK/start.ppm"
    before=$(tip "$WORK/start.ppm")
    want=$(awk -v z="$1" -v ahead="$2" 'BEGIN { printf "%.1f", 240 * (1 - z / ahead) }')
    awk -v got="$before" -v want="$want" 'BEGIN {
        split(got, g, " "); exit !(g[1] >= 315 && g[1] <= 325 && g[2] >= want - 2 && g[2] <= want + 1) }' ||
        fail "start-up view: tip at ($before), want (320 $want): the scene is not the one this test expects"
}

# hold KEYS SECONDS: holds the keys (xdotool names, separated by spaces) together, then sets
# after to the tip of the picture they left once the viewer has been told of their release and
# the picture is stable.
# NOTE: on a loaded machine the viewer's input thread can take a press and its release in one
# batch, and a key that goes up before a tick is never seen: a picture that did not move at
# all is taken as a press the viewer did not see, and the keys are held again (3 tries)
hold() {
    local tries
    for tries in 1 2 3; do
        hold_keys "$2" $1
        stable_picture "$WORK/after.ppm"
        after=$(tip "$WORK/after.ppm")
        [ "$after" = "$before" ] || return 0
        echo "$1: picture unchanged after try $tries"
    done
}

start_xvfb

# 1. Directions, on a 51 x 51 ceiling at height 30: the far corner is 50*sqrt(2) = 70.71
# ahead. Each key is held for 0.3 s (about 15 steps); the tip must move the way the
# camera step predicts: turns act on the eye about the grid's axes, moves along them.
# From the start-up view the screen's right is grid direction (+1, -1, 0), its depth (+1, +1, 0)
# and its up +z. Expected tip movement (dx: + right, dy: + down; 0: not checked but small):
#   Up     turn +y: tilts down, rolls right     tip up and left
#   Down   turn -y                              tip down and right
#   Left   turn -x: tilts down, rolls left      tip up and right
#   Right  turn +x                              tip down and left
#   KP_Add turn +z: the view turns left         tip right
#   KP_Subtract                                 tip left
#   r      eye up, toward the ceiling           tip down
#   f      eye down                             tip up
#   u      eye +y: forward and left             tip right and up
#   j      eye -y                               tip left and down
#   h      eye +x: forward and right            tip left and up
#   k      eye -x                               tip right and down
# Both keys of a pair turn about one axis or move along one, so the second key of a pair
# starts from about the start-up view again.
ceiling_viewer 51 51 30
start_tip 30 70.71

check_direction() {
    local name=$1 want_dx=$2 want_dy=$3
    hold "$name" 0.3
    [ "$after" != none ] || fail "$name: the ceiling left the window"
    awk -v b="$before" -v a="$after" -v wx="$want_dx" -v wy="$want_dy" -v name="$name" 'BEGIN {
        split(b, p, " "); split(a, q, " ")
        dx = q[1] - p[1]; dy = q[2] - p[2]
        ok = 1
        # a checked component moves at least 2 pixels the right way
        if (wx != 0 && dx * wx < 2) ok = 0
        if (wy != 0 && dy * wy < 2) ok = 0
        # an unchecked one stays small beside the checked one
        if (wx == 0 && (dx < 0 ? -dx : dx) > 2 + (dy < 0 ? -dy : dy) / 4) ok = 0
        if (wy == 0 && (dy < 0 ? -dy : dy) > 2 + (dx < 0 ? -dx : dx) / 4) ok = 0
        printf "%-12s tip (%s) -> (%s): moved %+.1f, %+.1f\n", name, b, a, dx, dy
        exit !ok }' || fail "$name moved the tip the wrong way (want dx sign $want_dx, dy sign $want_dy)"
    before=$after
}

check_direction Up          -1 -1
check_direction Down        +1 +1
check_direction Left        +1 -1
check_direction Right       -1 +1
check_direction KP_Add      +1  0
check_direction KP_Subtract -1  0
check_direction r            0 +1
check_direction f            0 -1
check_direction u           +1 -1
check_direction j           -1 +1
check_direction h           -1 -1
check_direction k           +1 +1
# The main keyboard's - and = (+ with Shift) turn nothing: held with r, the tip only goes down
# as for r alone, where the keypad's - would also move it left and its + right
check_direction "r minus"    0 +1
check_direction "f equal"    0 -1
press_escape_and_check_exit

# 2. Rate: one step per 20 ms tick, 50 a second. On a strip 301 x 2 at height 2 the far corner
# (300, 1) is 300 ahead, so with the eye n units down (f held for n ticks) the tip stands at row
# 240 * (1 - (2 + n) / 300): it climbs 0.8 pixels a step, and stays in the window for 298 steps.
# The strip has only 300 cells, so frames come much faster than ticks: one step per frame would
# be hundreds a second.
# f is held for 2 s. The key is down for the viewer from the moment its input thread takes the
# press from X to the moment it takes the release, times the key log gives (d, about 2 s,
# whatever the thread's delay). The tip gives the steps s to within 1.25 (whole pixel rows),
# and a tick just before or after the hold may count or not: 2.5 steps either way.
# On a loaded machine the main loop can wait for a core longer than a tick: the ticks that fall
# in such a gap between two frames merge into one, as they are meant to. The frame log shows
# every gap, and a gap of g may have lost ceil(g / 20 ms) - 1 ticks: m in all.
# So the rate lies between (s - 2.5) / d and (s + m + 2.5) / d, and that span must meet the band
# 45 to 55 a second. A 20 ms tick gives about 100 steps (50 a second); a 16 ms tick about 125
# (at least 61 a second: outside, however loaded the machine); a 40 ms tick about 50 (at most
# 26 a second, outside unless the gaps could have lost a third of the ticks, which then says
# the machine was too busy to tell).
ceiling_viewer 301 2 2
start_tip 2 300
line=$(key_events)
hold_keys 2 f
stable_picture "$WORK/after.ppm"
after=$(tip "$WORK/after.ppm")
[ "$after" != none ] || fail "f held for 2 s: the strip left the window: more than 298 steps"
read -r t0 t1 < <(awk -v from="$line" 'NR > from && $3 == "f" { if ($2 == "press" && !t0) t0 = $1; if ($2 == "release") t1 = $1 }
    END { print t0, t1 }' "$KEYS")
merged=$(awk -v t0="$t0" -v t1="$t1" '
    function lost(g) { n = int((g + 19999) / 20000) - 1; return n > 0 ? n : 0 }
    $1 > t0 && $1 < t1 { m += lost($1 - last); last = $1; next }
    $1 <= t0 { last = t0 }
    END { print m + lost(t1 - last) }' "$FRAMES")
steps=$(awk -v b="$before" -v a="$after" 'BEGIN { split(b, p, " "); split(a, q, " ")
    printf "%.1f", (p[2] - q[2]) * 300 / 240 }')
awk -v s="$steps" -v m="$merged" -v d="$(( t1 - t0 ))" -v before="$before" -v after="$after" 'BEGIN {
    d /= 1e6; low = (s - 2.5) / d; high = (s + m + 2.5) / d
    printf "f held for %.3f s as the viewer saw it: tip (%s) -> (%s): %s steps, %d ticks may have merged in gaps between frames: %.1f to %.1f a second\n",
           d, before, after, s, m, low, high
    exit !(high >= 45 && low <= 55) }' ||
    fail "f held for $(( (t1 - t0) / 1000 )) ms gave $steps steps: not 50 steps a second, one per 20 ms tick"
press_escape_and_check_exit
echo "PASS"
