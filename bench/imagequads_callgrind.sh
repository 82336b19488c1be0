#!/usr/bin/env bash
# Engine-side cost of one frame of 300 image quads against its peer, the same quads written straight
# against GLES2: callgrind's instruction count of our own functions (their self cost, GL and the
# driver left out) inside DrawQuadFrame or DirectQuadFrame, over the 20 frames of the fixed
# benchmarks, divided by 20 and by 300. The screen is counted as the game shares GL (each bind asks
# GL) and with its bindings owned; the ratio is over the direct version (goal: at most 2).
# Runs on an Xvfb of its own.
# Usage: bench/imagequads_callgrind.sh [build dir]; prints the figures. With KEEP=prefix the
# callgrind outputs are kept as prefix.<benchmark> for callgrind_annotate.
set -eu
build=${1:-build}
bin="$build/bench/bench_surfacetexture"
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "build $bin first"; exit 1; }
. "$src/bench/callgrind_common.sh"

shared=$(count "^BM_ImageQuadFrameFixed/" DrawQuadFrame 6000 engine bench)
owned=$(count "^BM_ImageQuadFrameOwnedFixed/" DrawQuadFrame 6000 engine bench)
direct=$(count "^BM_DirectQuadFrameFixed/" ::DirectQuadFrame 6000 engine bench)
awk -v s="$shared" -v o="$owned" -v d="$direct" 'BEGIN {
  printf "instructions per quad outside GL: screen %d (%.2fx direct), screen with owned bindings %d (%.2fx direct), direct GLES2 %d\n",
         s, s / d, o, o / d, d }'
