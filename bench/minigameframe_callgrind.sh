#!/usr/bin/env bash
# Engine-side cost of one frame of the mini-game shell (start screen and match screen, Update and
# Render) against its peer, a frame of as many bare image quads drawn straight through the screen:
# callgrind's instruction count of our own functions (their self cost, under engine/, KolvarSound/,
# platform/ and bench/; GL, Mesa and the other system libraries left out) inside DrawShellFrame or
# DrawBareQuads, over the 21 frames of each fixed benchmark (one before the timed 20), divided by
# 21. Goal: the shell's frame at most twice its peer's. Runs on an Xvfb of its own.
# Usage: bench/minigameframe_callgrind.sh [build dir]; prints the figures. With KEEP=prefix the
# callgrind outputs are kept as prefix.<benchmark> for callgrind_annotate.
set -eu
build=${1:-build}
bin="$build/bench/bench_minigameframe"
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "build $bin first"; exit 1; }
. "$src/bench/callgrind_common.sh"

start=$(count "^BM_StartScreenFrameFixed" DrawShellFrame 21 engine KolvarSound platform bench)
match=$(count "^BM_MatchScreenFrameFixed" DrawShellFrame 21 engine KolvarSound platform bench)
startPeer=$(count "^BM_BareQuadFrameStartFixed" DrawBareQuads 21 engine KolvarSound platform bench)
matchPeer=$(count "^BM_BareQuadFrameMatchFixed" DrawBareQuads 21 engine KolvarSound platform bench)
awk -v s="$start" -v m="$match" -v sp="$startPeer" -v mp="$matchPeer" 'BEGIN {
  printf "instructions per frame outside GL: start screen %d (%.2fx the %d of as many bare quads), match screen %d (%.2fx the %d of as many bare quads)\n",
         s, s / sp, sp, m, m / mp, mp }'
