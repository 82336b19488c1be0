#!/usr/bin/env bash
# Engine-side cost of one menu frame with the login page at 800 x 480 (Update and Render of the
# menu) against its peer, a frame of as many bare image and glyph quads drawn straight through the
# screen: callgrind's instruction count of our own functions (their self cost, under engine/,
# KolvarSound/, platform/ and bench/; GL, Mesa and the other system libraries left out) inside
# DrawMenuFrame or DrawBareQuads, over the 21 frames of each fixed benchmark (one before the timed
# 20), divided by 21. Goal: the menu's frame at most twice its peer's. Runs on an Xvfb of its own.
# Usage: bench/menuframe_callgrind.sh [build dir]; prints the figures. With KEEP=prefix the
# callgrind outputs are kept as prefix.<benchmark> for callgrind_annotate.
set -eu
build=${1:-build}
bin="$build/bench/bench_menuframe"
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "build $bin first"; exit 1; }
. "$src/bench/callgrind_common.sh"

frame=$(count "^BM_LoginPageFrameFixed" DrawMenuFrame 21 engine KolvarSound platform bench)
peer=$(count "^BM_BareQuadFrameFixed" DrawBareQuads 21 engine KolvarSound platform bench)
awk -v f="$frame" -v p="$peer" 'BEGIN {
  printf "instructions per frame outside GL: login page %d (%.2fx the %d of as many bare quads)\n", f, f / p, p }'
