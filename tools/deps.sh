#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already installed. Sourced by play.sh and test.sh.
MELVORN_PACKAGES=(
  build-essential cmake pkg-config git
  libsdl1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev libgl-dev libgl1-mesa-dri
  libgtest-dev googletest libbenchmark-dev
  zlib1g-dev libpng-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool libx11-dev libxtst-dev libxdamage-dev
  lua5.4 fonts-dejavu-core
)

melvorn_install_deps() {
  local missing=()
  for p in "${MELVORN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
