# test_lintian.sh -- lintian finds no error in the package; its warnings and notes are shown
set -euo pipefail
source "$(dirname "$0")/lib.sh"

status=0
lintian --fail-on error --display-info "$DEB" > "$WORK/lintian" 2>&1 || status=$?
cat "$WORK/lintian"
grep -q '^E: ' "$WORK/lintian" && fail "lintian reports errors: $(grep '^E: ' "$WORK/lintian")"
[ "$status" = 0 ] || fail "lintian ended with status $status"
echo "PASS: no lintian error"
