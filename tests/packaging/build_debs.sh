#!/usr/bin/env bash
# Builds the Debian packages from a configured and built tree, as the README's cpack
# step does, into OUT (emptied first).
#   build_debs.sh CPACK BUILD_DIR OUT
set -euo pipefail
cpack=$1
build=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
ls "$out"/*.deb
