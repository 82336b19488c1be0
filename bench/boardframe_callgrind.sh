#!/usr/bin/env bash
# Engine-side cost of one frame of the board scene during a cascade (Update and Render of the
# scene tree) against the same quads drawn straight through CGameRenderer::DrawQuad: callgrind's
# instruction count of our own functions (their self cost in engine/, game/ and bench/; GL and the
# driver left out) inside SceneTreeFrame or DirectQuadFrame, over the 20 frames of the fixed benchmarks,
# divided by 20. The ratio is over the direct version (goal: at most 1.5).
# Runs on an Xvfb of its own.
# Usage: bench/boardframe_callgrind.sh [build dir]; prints the figures. With KEEP=prefix the
# callgrind outputs are kept as prefix.<benchmark> for callgrind_annotate.
set -eu
build=${1:-build}
bin="$build/bench/bench_boardframe"
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "build $bin first"; exit 1; }
. "$src/bench/callgrind_common.sh"

scene=$(count "^BM_BoardFrameDuringCascade/iterations:20" SceneTreeFrame 20 engine game bench)
direct=$(count "^BM_SameQuadsThroughGameRenderer/iterations:20" DirectQuadFrame 20 engine game bench)
awk -v s="$scene" -v d="$direct" 'BEGIN {
  printf "instructions per frame outside GL: scene tree %d (%.2fx direct), same quads through DrawQuad %d\n",
         s, s / d, d }'
