#!/usr/bin/env bash
# Builds a release of the browser and makes the Debian package from it:
# build-package/talvira_<version>_<arch>.deb (or in the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build-package}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB)
ls "$dir"/talvira_*.deb
