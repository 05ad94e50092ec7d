# test_lintian.sh -- lintian finds no error and no warning in the package (the desktop entry and
# icons among what it checks); its notes are shown
set -euo pipefail
source "$(dirname "$0")/lib.sh"

status=0
lintian --fail-on error,warning --display-info "$DEB" > "$WORK/lintian" 2>&1 || status=$?
cat "$WORK/lintian"
grep -q '^[EW]: ' "$WORK/lintian" && fail "lintian reports errors or warnings: $(grep '^[EW]: ' "$WORK/lintian")"
[ "$status" = 0 ] || fail "lintian ended with status $status"
echo "PASS: no lintian error or warning"
