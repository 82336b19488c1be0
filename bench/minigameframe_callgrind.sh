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
work=$(mktemp -d)
exec 3< <(Xvfb -displayfd 4 -screen 0 800x480x24 -nolisten tcp 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r n <&3
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

# count BENCHMARK FUNCTION: our instructions per frame.
count() {
  DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0 \
    valgrind --tool=callgrind --callgrind-out-file="$work/$1" --toggle-collect="*$2*" \
    "$bin" --benchmark_filter="^$1" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  [ -n "${KEEP:-}" ] && cp "$work/$1" "$KEEP.$1"
  callgrind_annotate --inclusive=no --auto=no --threshold=100 "$work/$1" 2>/dev/null |
    awk -v src="$src" '
      /^ *[0-9,]+ +\( *[0-9.]+%\) +/ && !/=>/ && !/PROGRAM TOTALS/ {
        ir = $1; gsub(",", "", ir)
        loc = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", loc)
        if (loc ~ /^(\.\/)?(engine|KolvarSound|platform|bench)\// || index(loc, src "/engine/") == 1 ||
            index(loc, src "/KolvarSound/") == 1 || index(loc, src "/platform/") == 1 ||
            index(loc, src "/bench/") == 1)
          ours += ir
      }
      END { printf "%.0f\n", ours / 21 }'
}

start=$(count BM_StartScreenFrameFixed DrawShellFrame)
match=$(count BM_MatchScreenFrameFixed DrawShellFrame)
startPeer=$(count BM_BareQuadFrameStartFixed DrawBareQuads)
matchPeer=$(count BM_BareQuadFrameMatchFixed DrawBareQuads)
awk -v s="$start" -v m="$match" -v sp="$startPeer" -v mp="$matchPeer" 'BEGIN {
  printf "instructions per frame outside GL: start screen %d (%.2fx the %d of as many bare quads), match screen %d (%.2fx the %d of as many bare quads)\n",
         s, s / sp, sp, m, m / mp, mp }'
