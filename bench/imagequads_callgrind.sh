#!/usr/bin/env bash
# Engine-side cost of one frame of 300 image quads: callgrind's instruction count of the engine's own
# functions (their self cost, GL and the driver left out) inside DrawQuadFrame, over the 20 frames
# of BM_ImageQuadFrameFixed, divided by 20. Runs on an Xvfb of its own.
# Usage: bench/imagequads_callgrind.sh [build dir]; prints the figure, to be read by hand. With
# KEEP=file the callgrind output is kept there for callgrind_annotate.
set -eu
build=${1:-build}
bin="$build/bench/bench_surfacetexture"
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "build $bin first"; exit 1; }
work=$(mktemp -d)
exec 3< <(Xvfb -displayfd 4 -screen 0 800x480x24 -nolisten tcp 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r n <&3
trap 'kill $xvfb 2>/dev/null; [ -n "${KEEP:-}" ] && cp "$work/out" "$KEEP"; rm -rf "$work"' EXIT
DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0 \
  valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect='*DrawQuadFrame*' \
  "$bin" --benchmark_filter=BM_ImageQuadFrameFixed >/dev/null 2>"$work/log" ||
  { cat "$work/log"; exit 1; }
# Self cost per function, named by its source file; ours are the files under engine/.
callgrind_annotate --inclusive=no --auto=no --threshold=100 "$work/out" 2>/dev/null |
  awk -v src="$src" '
    /^ *[0-9,]+ +\( *[0-9.]+%\) +/ && !/=>/ && !/PROGRAM TOTALS/ {
      ir = $1; gsub(",", "", ir)
      loc = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", loc)
      if (loc ~ /^(\.\/)?engine\// || index(loc, src "/engine/") == 1) { ours += ir; n++ }
      else other += ir
    }
    END {
      printf "engine instructions per frame of 300 quads: %d (%.0f per quad, %d functions)\n",
             ours / 20, ours / 20 / 300, n
    }'
