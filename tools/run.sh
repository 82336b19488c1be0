#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it together with the local development
# server on 127.0.0.1 (with its bot, so a guest can play at once). Without an X display it starts a
# virtual one (Xvfb) and says in one line how to look at it. Closing the game's window or Ctrl+C
# stops everything it started, so the next run can start at once.
#
#   bash tools/run.sh
#
# BUILD_DIR chooses the build folder (default: build beside the sources); a folder that is not
# configured yet is configured as RelWithDebInfo, an existing one keeps its own configuration.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cd "$top"

bash tools/install-deps.sh || { echo "run.sh: installing the dependencies failed" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ||
    { echo "run.sh: configuring the build failed" >&2; exit 1; }
fi
cmake --build "$build" -j"$(nproc)" >"$build/run-build.log" 2>&1 ||
  { tail -n 30 "$build/run-build.log" >&2; echo "run.sh: the build failed (log: $build/run-build.log)" >&2; exit 1; }
program="$build/bin/zuzudeve-capture"

work=$(mktemp -d "${TMPDIR:-/tmp}/zuzudeve-run.XXXXXX") || exit 1
xvfb="" server="" client=""

# Ends one process this script started: asked first, then forced when it does not end in 5 s.
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

cleanup() {
  trap - INT TERM EXIT
  stop "$client"
  stop "$server"
  stop "$xvfb"
  rm -rf "$work"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # The X server picks a free display number itself and writes it on the descriptor it is given.
  # It and the server run in sessions of their own, so that Ctrl+C reaches only this script, which
  # then ends the game first and them after it.
  setsid Xvfb -displayfd 9 -screen 0 800x480x24 -nolisten tcp -noreset 9>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  number=$(tr -dc 0-9 <"$work/display")
  [ -n "$number" ] || { echo "run.sh: no X display, and the virtual one (Xvfb) did not start" >&2; exit 1; }
  export DISPLAY=":$number" LIBGL_ALWAYS_SOFTWARE=1
  if command -v x11vnc >/dev/null; then
    echo "No X display: the game runs on a virtual one, Xvfb $DISPLAY (800x480); to see it: x11vnc -display $DISPLAY, then a VNC viewer on localhost:5900."
  else
    echo "No X display: the game runs on a virtual one, Xvfb $DISPLAY (800x480); to see it: import -display $DISPLAY -window root screen.png (ImageMagick), then open screen.png."
  fi
fi
export EGL_PLATFORM=${EGL_PLATFORM:-x11}

# The client's kivoplay.xml names 127.0.0.1:5000; the game links go to 5001.
state=${ZUZUDEVE_SERVER_STATE:-$HOME/.zuzudeve-devserver}
mkdir -p "$state"
setsid /usr/bin/python3 "$top/tools/devserver/devserver.py" --host 127.0.0.1 --port 5000 --game-port 5001 \
  --state "$state" --ports-file "$work/ports" --bot >"$work/devserver.out" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -s "$work/ports" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/ports" ]; then
  tail -n 5 "$work/devserver.out" >&2
  echo "run.sh: the development server did not start (is another one using port 5000 or 5001?)" >&2
  exit 1
fi
echo "Development server on 127.0.0.1:5000 with its bot (it plays anyone who waits alone)."

# The game runs in the background (where Ctrl+C does not reach it) and this script waits for it.
"$program" &
client=$!
wait "$client"
status=$?
client=""
exit "$status"
