#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the game.
# Idempotent and quiet: it asks apt only for packages that are missing.
set -eu

packages=(
  build-essential cmake ninja-build pkg-config git
  libx11-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri mesa-utils-bin
  libgtk2.0-dev libpango1.0-dev libgdk-pixbuf-2.0-dev libglib2.0-dev
  libasound2-dev libasound2-plugins alsa-utils
  libgstreamer1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio
  libdbus-glib-1-dev dbus python3-dbus python3-gi python3-pyasn1 openssl
  libogg-dev libvorbis-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils x11-xserver-utils imagemagick libxml2-utils
  sox libsox-fmt-all vorbis-tools lame libjpeg-turbo-progs glslang-tools pango1.0-tools
  clang libclang-rt-14-dev llvm
  fonts-dejavu-core fonts-liberation2 fonts-wqy-zenhei
  python3 python3-cairo python3-gi-cairo gir1.2-pango-1.0 python3-pil python3-numpy util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
