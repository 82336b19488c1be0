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
work=$(mktemp -d)
exec 3< <(Xvfb -displayfd 4 -screen 0 800x480x24 -nolisten tcp 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r n <&3
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

# count BENCHMARK FUNCTION: our instructions per frame (files under engine/, game/ and bench/).
count() {
  DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0 \
    valgrind --tool=callgrind --callgrind-out-file="$work/$1" --toggle-collect="*$2*" \
    "$bin" --benchmark_filter="^$1/iterations:20" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  [ -n "${KEEP:-}" ] && cp "$work/$1" "$KEEP.$1"
  callgrind_annotate --inclusive=no --auto=no --threshold=100 "$work/$1" 2>/dev/null |
    awk -v src="$src" '
      /^ *[0-9,]+ +\( *[0-9.]+%\) +/ && !/=>/ && !/PROGRAM TOTALS/ {
        ir = $1; gsub(",", "", ir)
        loc = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", loc)
        if (loc ~ /^(\.\/)?(engine|game|bench)\// || index(loc, src "/engine/") == 1 ||
            index(loc, src "/game/") == 1 || index(loc, src "/bench/") == 1)
          ours += ir
      }
      END { printf "%.0f\n", ours / 20 }'
}

scene=$(count BM_BoardFrameDuringCascade SceneTreeFrame)
direct=$(count BM_SameQuadsThroughGameRenderer DirectQuadFrame)
awk -v s="$scene" -v d="$direct" 'BEGIN {
  printf "instructions per frame outside GL: scene tree %d (%.2fx direct), same quads through DrawQuad %d\n",
         s, s / d, d }'
