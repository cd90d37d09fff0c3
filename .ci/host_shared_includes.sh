#!/usr/bin/env bash
# The code every host shares (src/host/shared) makes no operating-system
# call, so it may include only the C++ standard library, the platform
# interfaces and itself. mingw-w64 ships unistd.h, dirent.h and pthread.h,
# so a cross build alone would not notice a POSIX header: every
# `#include <...>` is checked against the standard headers below, and every
# `#include "..."` against the folders it may use. When the mingw-w64 cross
# compiler is installed, each source and header is also compiled with it.
#
#   .ci/host_shared_includes.sh [FOLDER]     (default: src/host/shared)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-src/host/shared}

# The headers of the C++20 standard library, the C ones in their <cxxx> form.
standard=(
  algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts condition_variable
  coroutine deque exception execution filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
  memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
)
# The folders of src/ a shared host file may include from.
allowedFolders='^(platform|host/shared)/'

declare -A isStandard
for h in "${standard[@]}"; do isStandard[$h]=1; done

failures=0
mapfile -t files < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "host_shared_includes: no sources in $folder" >&2
  exit 1
fi
for file in "${files[@]}"; do
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]*)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [ -z "${isStandard[$header]:-}" ]; then
        echo "$file:$number: <$header> is no C++ standard header" >&2
        failures=$((failures + 1))
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      header=${BASH_REMATCH[1]}
      if ! [[ $header =~ $allowedFolders ]]; then
        echo "$file:$number: \"$header\" is outside platform/ and host/shared/" >&2
        failures=$((failures + 1))
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include ]]; then
      echo "$file:$number: an include of neither form" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

cross=x86_64-w64-mingw32-g++-posix
if command -v "$cross" >/dev/null 2>&1; then
  for file in "${files[@]}"; do
    # Each file alone, so that a header must stand on its own.
    if ! printf '#include "%s"\n' "$(realpath "$file")" |
      "$cross" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -Isrc -x c++ -; then
      echo "$file: does not compile with $cross" >&2
      failures=$((failures + 1))
    fi
  done
  crossNote="; compiled with $cross"
else
  crossNote="; $cross not installed, no cross compile"
fi

if [ "$failures" -gt 0 ]; then
  echo "host_shared_includes: $failures fault(s) in $folder" >&2
  exit 1
fi
echo "host_shared_includes: ${#files[@]} files in $folder include only the standard library, platform/ and host/shared/$crossNote"
