# check_doc_links.sh -- every relative link of the project's Markdown pages reaches a file, and
# every #anchor a heading of the page it names (as GitHub makes anchors of headings)
# Usage: check_doc_links.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C

root=$(cd "$1" && pwd)
cd "$root"

mapfile -t pages < <(find . \( -name '.git' -o -name 'build*' \) -prune -o -name '*.md' -type f -print | sed 's|^\./||' | sort)
[ ${#pages[@]} -gt 0 ] || { echo "FAIL: no Markdown page under $root" >&2; exit 1; }

# One record per heading ("H<TAB>page<TAB>anchor") and per link ("L<TAB>page<TAB>line<TAB>target"),
# outside fenced code blocks and code spans
# NOTE: an anchor is the heading in lower case, without its markup and punctuation, spaces made
# hyphens, and "-1", "-2", ... added to repeats; bytes beyond ASCII are kept as they are
records=$(awk '
    FNR == 1 { fence = ""; delete seen }
    fence == "" && /^ *(```|~~~)/ { match($0, /(```|~~~)/); fence = substr($0, RSTART, 3); next }
    fence != "" { if ($0 ~ ("^ *" fence "[`~]*[ \t]*$")) fence = ""; next }
    {
        line = $0
        if (line ~ /^#+[ \t]/ && line !~ /^#######/) {
            text = line
            sub(/^#+[ \t]+/, "", text)
            sub(/[ \t]+#*[ \t]*$/, "", text)
            text = gensub_links(text)
            text = tolower(text)
            slug = ""
            for (i = 1; i <= length(text); i++) {
                c = substr(text, i, 1)
                if (c ~ /[a-z0-9_-]/) slug = slug c
                else if (c == " ") slug = slug "-"
                else if (c > "~") slug = slug c
            }
            anchor = slug
            if (slug in seen) anchor = slug "-" seen[slug]
            seen[slug]++
            printf "H\t%s\t%s\n", FILENAME, anchor
        }
        rest = strip_code(line)
        while (match(rest, /\]\([^)]*\)/)) {
            target = substr(rest, RSTART + 2, RLENGTH - 3)
            sub(/[ \t]+".*"$/, "", target)
            printf "L\t%s\t%d\t%s\n", FILENAME, FNR, target
            rest = substr(rest, RSTART + RLENGTH)
        }
    }
    # [text](target) -> text, for a heading that holds a link
    function gensub_links(s,    out) {
        while (match(s, /\[[^]]*\]\([^)]*\)/)) {
            out = substr(s, RSTART + 1)
            sub(/\]\(.*/, "", out)
            s = substr(s, 1, RSTART - 1) out substr(s, RSTART + RLENGTH)
        }
        return s
    }
    function strip_code(s) {
        gsub(/`[^`]*`/, "", s)
        return s
    }
' "${pages[@]}")

# Anchors by page, the page named by its path from the root
declare -A anchors=()
while IFS=$'\t' read -r kind page anchor; do
    [ "$kind" = H ] && anchors["$page#$anchor"]=1
done <<< "$records"

links=0
failures=0
while IFS=$'\t' read -r kind page line target; do
    [ "$kind" = L ] || continue
    case "$target" in
        http://* | https://* | mailto:*) continue ;;
    esac
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    [[ "$target" == *"#"* ]] && anchor=${target#*#}
    if [ -z "$path" ]; then
        resolved=$page
    else
        resolved=$(realpath -m --relative-to="$root" "$(dirname "$page")/$path")
    fi
    if [ ! -e "$resolved" ]; then
        echo "FAIL: $page:$line: link to $target: no file $resolved" >&2
        failures=$((failures + 1))
    elif [ -n "$anchor" ] && [ -z "${anchors["$resolved#$anchor"]:-}" ]; then
        echo "FAIL: $page:$line: link to $target: $resolved has no heading whose anchor is #$anchor" >&2
        failures=$((failures + 1))
    fi
done <<< "$records"

[ "$links" -gt 0 ] || { echo "FAIL: no relative link found in ${pages[*]}: the check read nothing" >&2; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "ok: $links relative links in ${#pages[@]} pages reach their files and headings"
