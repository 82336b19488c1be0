#!/usr/bin/env bash
# CPU time the engine's loop uses over 5 s of idle pacing (250 ms frames), measured on an Xvfb of
# its own. Usage: bench/idle_cpu.sh [build dir]; prints the figure, to be read by hand.
set -eu
build=${1:-build}
bin="$build/tests/x11/test_x11"
[ -x "$bin" ] || { echo "build $bin first"; exit 1; }
exec 3< <(Xvfb -displayfd 4 -screen 0 800x480x24 -nolisten tcp 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r n <&3
trap 'kill $xvfb 2>/dev/null' EXIT
DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true \
  "$bin" --gtest_also_run_disabled_tests --gtest_filter=PacingBench.DISABLED_IdleCpuOverFiveSeconds |
  grep 'idle CPU'
