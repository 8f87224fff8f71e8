#!/bin/sh
# Joins language fragments into one language file: UTF-16LE with a byte-order
# mark, CR LF line ends. Blank lines and lines starting with '#' are dropped.
# Usage: join-language-fragments.sh OUTPUT FRAGMENT...
set -eu
out=$1
shift
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
{
    printf '\377\376'
    for fragment in "$@"; do
        # grep answers 1 for a fragment without a single text line
        grep -v -e '^[[:space:]]*$' -e '^#' "$fragment" || [ $? -eq 1 ]
    done | sed -e 's/\r$//' -e 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
} > "$tmp"
mv "$tmp" "$out"
trap - EXIT
