#!/usr/bin/env bash
# CI step for Windows: cross-builds delver.exe and its tests with mingw-w64
# (warnings as errors) and runs them under wine, headless, in a wine prefix
# of the build folder.
# The comparison with the Linux build uses that build too (made here when
# it is missing).
#   .ci/windows.sh [Windows build folder, default build-win] [Linux build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
native=${2:-build}

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null 2>&1 || need+=(wine wine64)
[ -d /usr/src/googletest ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DDELVER_WERROR=ON
cmake --build "$build" -j"$jobs"
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DDELVER_WERROR=ON
cmake --build "$native" -j"$jobs" --target delver delver_wine_tests

# The prefix: made once, with no wine messages, and HOME an empty folder
# (wine links the user folders to $HOME, which a default walk would cover).
# Z: is the whole Linux file system: removed, so that no walk goes there.
# Drive links are made before the wine server starts (a running server does
# not see new ones); it is kept running for the tests and stopped at the end.
WINEPREFIX=$(realpath "$build")/prefix
WINEDEBUG=-all
HOME=$(mktemp -d)
export WINEPREFIX WINEDEBUG HOME
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$HOME" "${trees:-}"' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  # The server wineboot started would not see the links made below.
  wineserver -k >/dev/null 2>&1 || true
fi
rm -f "$WINEPREFIX/dosdevices/z:"
# T: is where the comparison builds its trees.
trees=$(realpath "$build")/wine-trees
rm -rf "$trees"
mkdir -p "$trees"
ln -sfn "$trees" "$WINEPREFIX/dosdevices/t:"
wineserver -p >/dev/null 2>&1
# The wine services start with the first program and keep its handles: a
# first program here, so that none of them holds a test's output open.
wine cmd /c exit >/dev/null 2>&1 </dev/null

# The in-process tests, as one wine process.
(cd "$build" && ctest --output-on-failure)

# delver.exe and the Linux build on the same trees: the same bytes.
DELVER_WINE_ROOT=$trees DELVER_WINE_EXE=$(realpath "$build")/delver.exe "$native/delver_wine_tests"
