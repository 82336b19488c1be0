# Shared by the *_callgrind.sh benchmarks: an Xvfb of their own and callgrind's count of our own
# instructions inside one benchmark function. Source it after setting `bin` and `src`.
# -noreset: without it the server resets when a run's program leaves, and a program connecting
# during the reset can wait for the server's answer for ever.
work=$(mktemp -d)
exec 3< <(Xvfb -displayfd 4 -screen 0 800x480x24 -nolisten tcp -noreset 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r n <&3
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

# count FILTER FUNCTION DIVISOR DIR...: the self cost of the functions in files under the given
# source folders (GL, Mesa and the other system libraries left out), collected only inside
# FUNCTION while the benchmarks matching FILTER run, divided by DIVISOR. With KEEP=prefix the
# callgrind output is kept as prefix.<filter> for callgrind_annotate.
# A run that does not finish within CALLGRIND_TIMEOUT seconds (default 1800), a benchmark that did
# not run or stopped with an error, a FUNCTION the program does not have and a count of nothing are
# reported as errors, never as a figure.
count() {
  local filter=$1 function=$2 divisor=$3
  shift 3
  local out="$work/out.${filter//[^A-Za-z0-9_]/_}"
  # callgrind matches --toggle-collect against the demangled name: the function must be there.
  # A FUNCTION written with its leading "::" names a function of a namespace, never a prefix of it.
  nm -C "$bin" | grep -Eq "( |::)${function#::}\(" ||
    { echo "$bin has no function $function for --toggle-collect" >&2; exit 1; }
  DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0 \
    timeout -k 10 "${CALLGRIND_TIMEOUT:-1800}" \
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="*$function*" \
    "$bin" --benchmark_filter="$filter" >"$work/stdout" 2>"$work/log" ||
    { local status=$?; cat "$work/log" >&2; echo "$filter: the run failed or did not finish (status $status)" >&2; exit 1; }
  grep -E "$filter" "$work/stdout" | grep -qv "ERROR OCCURRED" ||
    { cat "$work/stdout" >&2; echo "$filter: the benchmark did not run" >&2; exit 1; }
  [ -n "${KEEP:-}" ] && cp "$out" "$KEEP.${out##*/out.}"
  callgrind_annotate --inclusive=no --auto=no --threshold=100 "$out" 2>/dev/null |
    awk -v src="$src" -v dirs="$*" -v divisor="$divisor" '
      BEGIN { nd = split(dirs, d, " ") }
      /^ *[0-9,]+ +\( *[0-9.]+%\) +/ && !/=>/ && !/PROGRAM TOTALS/ {
        ir = $1; gsub(",", "", ir)
        loc = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", loc)
        sub(/^\.\//, "", loc)
        for (k = 1; k <= nd; ++k)
          if (index(loc, d[k] "/") == 1 || index(loc, src "/" d[k] "/") == 1) { ours += ir; break }
      }
      END { if (ours > 0) printf "%.0f\n", ours / divisor }' >"$work/figure"
  [ -s "$work/figure" ] ||
    { echo "$filter: nothing counted inside $function under ${*}" >&2; exit 1; }
  cat "$work/figure"
}
