#!/usr/bin/env bash
# Debian's own judgement of the packages: lintian finds no error and no warning.
#   lintian_test.sh DEB_DIR
set -uo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
debs=("$1"/*.deb)
((${#debs[@]} == 2)) || { echo "expected two packages in $1, found: ${debs[*]}"; exit 1; }
# Informational tags are shown too, so that what is left is seen.
lintian --display-info --fail-on error,warning "${debs[@]}"
