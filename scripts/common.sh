# Shared set-up for scripts/demo, scripts/test and scripts/bench: install the
# Debian packages the build needs (only when some are missing), pick the
# Python interpreter and build in Release with CMake and Ninja.
set -euo pipefail

VEMRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VEMRA_BUILD=${VEMRA_BUILD:-$VEMRA_ROOT/build}

VEMRA_PACKAGES=(
  g++ cmake ninja-build pkg-config clang-format
  libfmt-dev libpolyclipping-dev libicu-dev
  libgtest-dev python3 python3-dev python3-pytest
  klayout
  gdspy-doc
  libimgui-dev libstb-dev libglfw3-dev libgl-dev fonts-dejavu-core
  xvfb x11-apps x11-utils libx11-dev
)

vemra_install_packages() {
  local missing=()
  local p
  for p in "${VEMRA_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
  fi
}

# Python 3.13 where the machine has it (pyenv's 3.13.0), else Debian's python3.
# VEMRA_PYTHON overrides both.
vemra_pick_python() {
  if [ -n "${VEMRA_PYTHON:-}" ]; then
    :
  elif PYENV_VERSION=3.13.0 python3.13 -c 'import sys; assert sys.version_info >= (3, 13)' >/dev/null 2>&1; then
    VEMRA_PYTHON=$(PYENV_VERSION=3.13.0 python3.13 -c 'import sys; print(sys.executable)')
  else
    VEMRA_PYTHON=/usr/bin/python3
  fi
  export VEMRA_PYTHON
}

# vemra_build DIR [CMAKE_OPTION...] [-- TARGET...]: every target unless some
# are named.
vemra_build() {
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S "$VEMRA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVEMRA_PYTHON="$VEMRA_PYTHON" "${options[@]}" >/dev/null
  cmake --build "$dir" ${targets[@]+--target "${targets[@]}"}
}

# Debian's pytest is pure Python; make it importable by the chosen interpreter.
# The module comes from the build tree given, by default the main one.
vemra_pythonpath() {
  local extra=${1:-$VEMRA_BUILD}/python
  if ! "$VEMRA_PYTHON" -c 'import pytest' >/dev/null 2>&1; then
    extra=$extra:/usr/lib/python3/dist-packages
  fi
  echo "$extra${PYTHONPATH:+:$PYTHONPATH}"
}

vemra_setup() {
  vemra_install_packages
  vemra_pick_python
  echo "== building with $VEMRA_PYTHON"
  vemra_build "$VEMRA_BUILD" -DVEMRA_WERROR=ON
}
