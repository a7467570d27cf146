#!/bin/sh
# `kit render` of a hand-made job: a bitmap soft font downloaded and printed,
# the page written with its text drawn (no boxes left for missing glyphs).
# Usage: render_text.sh KIT WORKDIR
kit=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
zeros() { head -c "$1" /dev/zero; }
{
  printf '\033E\033&l0o2a4d1e42F\033*c5D\033)s64W'
  printf '\000\100\000\002\000\000\000\014'; zeros 56          # descriptor: 64 bytes, baseline 12
  printf '\033*c65E\033(s40W'
  printf '\004\000\016\001\000\000\000\002\000\014\000\012\000\014\000\060'  # 10 x 12, left 2, top 12, 12 dots
  i=0; while [ $i -lt 12 ]; do printf '\377\300'; i=$((i + 1)); done
  printf '\033(5X\033*p100x200YAA A\014\033E'
} > "$work/job.prn"
"$kit" render "$work/job.prn" --out "$work/pages" > "$work/summary.txt" || exit 1
grep -q 'fonts downloaded: 1 headers, 1 characters' "$work/summary.txt" || { cat "$work/summary.txt"; exit 1; }
grep -q ', 0 marks' "$work/summary.txt" || { cat "$work/summary.txt"; exit 1; }
test -s "$work/pages/page-1.png" && echo "text drawn"
