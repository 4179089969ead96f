#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6test6
  qt6-svg-dev  # the chart's SVG export: vector output of the same QPainter drawing
  libsimpleini-dev libcli11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  dbus dbus-bin python3 python3-dbus
  python3-jeepney python3-numpy python3-venv python3-pip python3-setuptools python3-wheel
  fonts-dejavu-core
  locales clang-format
  libgsl-dev
  ccache  # compiler cache: a rebuild of unchanged sources costs seconds, also in a clean clone
  libhdf5-dev  # recordings of the frequency shift
  python3-h5py python3-pyvisa python3-pyvisa-py  # tests read recordings and drive the SCPI face as a lab client
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
