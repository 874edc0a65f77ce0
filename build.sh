#!/usr/bin/env bash
# Installs the Debian packages of scripts/deps.txt that are missing, then
# configures and builds. Programs land in build/bin/.
#   ./build.sh           release build with debug info in build/
#   ./build.sh --asan    AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
extra=()
if [[ "${1:-}" == "--asan" ]]; then
  build_dir=build-asan
  extra=(-DVC_SANITIZE=ON)
  shift
fi

missing=()
while read -r pkg; do
  pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
  [[ -z "$pkg" ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < scripts/deps.txt

if ((${#missing[@]})); then
  echo "build.sh: installing ${missing[*]}"
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update -y
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
cmake --build "$build_dir" -j"$(nproc)" "$@"
