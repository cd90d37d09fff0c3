#!/bin/sh
# ThreadSanitizer run of the end-to-end tests (not part of CI): builds
# build-tsan with -fsanitize=thread and runs every test that starts
# build/delver with the read-ahead workers on. A data race in the program
# makes its run end with a report on standard error and exit code 66, which
# fails the test.
#
#   tests/run_tsan.sh [threads]
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$(nproc)"
DELVER_THREADS=${1:-4} ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
  -R 'EndToEnd|Filter|Terminal|BeneathRoot|Install|PosixFind|PosixPaths'
