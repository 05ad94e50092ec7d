#!/usr/bin/env bash
# check_linked_libraries.sh linux|windows VIEWER UNPACK CHECK -- only the viewer links OpenGL, GLU
# and AllegroGL: trackview-unpack and trackview-check link Allegro and none of the three.
# The libraries are those the programs name for the loader: ELF NEEDED entries on Linux, the
# imported DLLs of a Windows program.
set -euo pipefail
system=$1 viewer=$2 unpack=$3 check=$4

case $system in
linux)
    needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }
    allegro='^liballeg\.so'
    gl_libraries=('^libGL\.so' '^libGLU\.so' '^liballeggl\.so')
    ;;
windows)
    needed() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }'; }
    allegro='^alleg44\.dll$'
    gl_libraries=('^opengl32\.dll$' '^glu32\.dll$' '^liballeggl\.dll$')
    ;;
*)
    echo "usage: check_linked_libraries.sh linux|windows VIEWER UNPACK CHECK" >&2
    exit 2
    ;;
esac

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# has PROGRAM PATTERN: PROGRAM names a library matching PATTERN
has() {
    grep -qE "$2" <<< "${libraries[$1]}"
}

declare -A libraries
for program in "$viewer" "$unpack" "$check"; do
    [ -f "$program" ] || { echo "FAIL: no program $program" >&2; exit 1; }
    libraries[$program]=$(needed "$program")
    echo "$(basename "$program"): $(tr '\n' ' ' <<< "${libraries[$program]}")"
    has "$program" "$allegro" || fail "$(basename "$program") does not link Allegro ($allegro)"
done

# the viewer does link them: the reading above sees them where they are
for library in "${gl_libraries[@]}"; do
    has "$viewer" "$library" || fail "the viewer $(basename "$viewer") does not link $library"
    for program in "$unpack" "$check"; do
        ! has "$program" "$library" || fail "$(basename "$program") links $library, which only the viewer needs"
    done
done
[ $failed = 0 ] || exit 1
echo "ok: only $(basename "$viewer") links OpenGL, GLU and AllegroGL"
