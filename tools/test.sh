#!/usr/bin/env bash
# Builds the project twice (a normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build,
# which also carries the fuzz targets when clang is present), starts one Xvfb for the run and runs
# every test with CTest. Exits non-zero when anything fails.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/install-deps.sh || { echo "installing the dependencies failed"; exit 1; }

jobs=$(nproc)
status=0

configure_and_build() { # dir, cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >"$top/$dir.configure.log" 2>&1 ||
    { cat "$top/$dir.configure.log"; return 1; }
  cmake --build "$top/$dir" -j"$jobs" 2>&1 | grep -v '^\[' | grep -v '^ninja: ' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
}

mkdir -p build build-asan build-tsan
echo "== normal build"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo || { echo "normal build failed"; exit 1; }
echo "== sanitizer build"
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DKOLVAR_SANITIZE=ON -DKOLVAR_FUZZ=ON ||
    { echo "sanitizer build failed"; exit 1; }
else
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DKOLVAR_SANITIZE=ON || { echo "sanitizer build failed"; exit 1; }
fi

# Suites whose names end in "TSan" (threads, locks, the mixer) run once more under ThreadSanitizer.
echo "== thread sanitizer build"
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DKOLVAR_TSAN=ON -DKOLVAR_BENCH=OFF ||
  { echo "thread sanitizer build failed"; exit 1; }

# One X server for the whole run.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 800x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
if ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -e "/tmp/.X11-unix/X$n" ]; then
  echo "Xvfb :$n did not start: the GL and text tests cannot run"
  exit 1
fi
export DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true
# Tests that need the display fail instead of skipping should it be missing inside the run.
export KOLVAR_REQUIRE_DISPLAY=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"

passed=0 failed=0
rm -f "$top/second-runs.log"
# A failed test runs once more, alone, after the whole run, unless a sanitizer reported it:
# - LeakSanitizer's own tracer now and then dies while it stops a process's threads at exit ("Tracer
#   caught signal 11 ... LeakSanitizer has encountered a fatal error"), after the test itself passed;
# - many tests wait on real clocks, windows, screens and sockets (the journeys and matches drive
#   whole programs), and a run crowded by the rest of the suite can miss a wait.
# A fault that is there fails alone too. What passed only the second time is named at the end of
# the output, so that it is looked into.
rerun_allowed() { # dir, junit file
  local dir=$1 junit=$2 names
  names=$(python3 - "$junit" <<'PY'
import re, sys, xml.etree.ElementTree as ET
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    out = "".join(e.text or "" for e in case.iter("system-out"))
    if "ERROR: AddressSanitizer" in out or "runtime error:" in out or "ERROR: LeakSanitizer: detected" in out \
            or "WARNING: ThreadSanitizer" in out:
        continue
    print(re.escape(case.get("name")))
PY
)
  # Past a handful it is no crowded run but a break: those stand.
  [ -n "$names" ] && [ "$(wc -l <<<"$names")" -le 10 ] || return 1
  echo "== run once more, alone: $(tr '\n' ' ' <<<"$names" | sed 's/\\//g')"
  ctest --test-dir "$top/$dir" --output-on-failure --timeout 300 -R "^($(paste -sd'|' <<<"$names"))\$" 2>&1 |
    tee "$top/$dir/ctest-rerun.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
  # Every failure of the first run must have been one of those.
  local line fail count
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$top/$dir/ctest.log" | tail -n 1)
  fail=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  count=$(wc -l <<<"$names")
  [ "$fail" -eq "$count" ] || return 1
  grep -qE "tests passed, 0 tests failed out of $count\$" "$top/$dir/ctest-rerun.log" || return 1
  sed 's/\\//g; s/^/passed on its second run in '"$dir"': /' <<<"$names" >>"$top/second-runs.log"
}

run_ctest() { # dir, extra args...
  local dir=$1; shift
  echo "== tests in $dir"
  ctest --test-dir "$top/$dir" -j"$jobs" --output-on-failure --timeout 300 --output-junit "$top/$dir/ctest.xml" "$@" 2>&1 |
    tee "$top/$dir/ctest.log"
  local rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ] && [ -f "$top/$dir/ctest.xml" ] && rerun_allowed "$dir" "$top/$dir/ctest.xml"; then
    rc=0
    sed -i -E 's/([0-9]+)% tests passed, [0-9]+ tests? failed out of ([0-9]+)/100% tests passed, 0 tests failed out of \2 (after a rerun)/' "$top/$dir/ctest.log"
  fi
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$top/$dir/ctest.log" | tail -n 1)
  if [ -n "$line" ]; then
    local total fail
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fail=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - fail)); failed=$((failed + fail))
  elif ! grep -q 'No tests were found' "$top/$dir/ctest.log"; then
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
}
run_ctest build
run_ctest build-asan -LE bench
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
run_ctest build-tsan -R 'TSan\.'

# The names of what failed, last, where a short excerpt of the output still shows them.
for dir in build build-asan build-tsan; do
  [ -f "$top/$dir/ctest.log" ] && ! grep -q '(after a rerun)' "$top/$dir/ctest.log" || continue
  sed -n '/The following tests FAILED:/,/^$/p' "$top/$dir/ctest.log" | grep -E '^[[:space:]]+[0-9]+ - ' |
    sed "s|^[[:space:]]*|failed in $dir: |"
done
[ -f "$top/second-runs.log" ] && cat "$top/second-runs.log"
echo "$passed passed, $failed failed"
exit $status
