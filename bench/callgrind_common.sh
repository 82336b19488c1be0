# Shared by the *_callgrind.sh benchmarks: an Xvfb of their own and callgrind's count of our own
# instructions inside one benchmark function. Source it after setting `bin` and `src`.
work=$(mktemp -d)
exec 3< <(Xvfb -displayfd 4 -screen 0 800x480x24 -nolisten tcp 4>&1 >/dev/null 2>&1 & echo "pid $!")
read -r _ xvfb <&3
read -r n <&3
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

# count FILTER FUNCTION DIVISOR DIR...: the self cost of the functions in files under the given
# source folders (GL, Mesa and the other system libraries left out), collected only inside
# FUNCTION while the benchmarks matching FILTER run, divided by DIVISOR. With KEEP=prefix the
# callgrind output is kept as prefix.<filter> for callgrind_annotate.
count() {
  local filter=$1 function=$2 divisor=$3
  shift 3
  local out="$work/out.${filter//[^A-Za-z0-9_]/_}"
  DISPLAY=":$n" EGL_PLATFORM=x11 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0 \
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="*$function*" \
    "$bin" --benchmark_filter="$filter" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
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
      END { printf "%.0f\n", ours / divisor }'
}
