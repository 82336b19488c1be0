#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it together with the local development
# server on 127.0.0.1. Without an X display it starts a virtual one (Xvfb) and says so.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/install-deps.sh || { echo "installing the dependencies failed"; exit 1; }
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$top/build" -j"$(nproc)" || exit 1

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  echo "No X display: starting a virtual one (Xvfb :$n, 800x480)."
  echo "To look at it: import -display :$n -window root screen.png (ImageMagick), then open screen.png."
  Xvfb ":$n" -screen 0 800x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
fi
export EGL_PLATFORM=${EGL_PLATFORM:-x11}

if [ -f "$top/tools/devserver/devserver.py" ]; then
  /usr/bin/python3 "$top/tools/devserver/devserver.py" --host 127.0.0.1 --bot &
  pids+=($!)
  echo "Development server on 127.0.0.1 started (the bot plays anyone who waits alone)."
fi
"$top/build/bin/zuzudeve-capture"
