#!/usr/bin/env bash
# Installs Wine for running the 32-bit Windows build (Debian's wine and wine32 with the
# i386 architecture). Kept apart from scripts/setup.sh so the default setup does not pull
# in a second architecture. Exits 0 when Wine is ready, non-zero when it cannot be had.
set -euo pipefail

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" == "install ok installed" ]]
}

if installed wine && installed wine32:i386 && installed xvfb && installed xdotool; then
  echo "wine-setup: wine, wine32, Xvfb and xdotool are installed"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "wine-setup: adding the i386 architecture"
  $sudo dpkg --add-architecture i386
fi
echo "wine-setup: installing wine wine32:i386 xvfb xauth xdotool"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends wine wine32:i386 xvfb xauth xdotool </dev/null
