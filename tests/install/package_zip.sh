#!/usr/bin/env bash
# Makes the Windows zip of the cross build with CPack and checks it: named
# by the project's version, one folder holding exactly delver.exe,
# delver.cmd, LICENSE and README.txt (the two texts with CR LF line ends,
# README.txt saying how to put the folder on PATH); unzipped into the wine
# prefix, delver.exe names the version and runs one search from there.
#
#   package_zip.sh CPACK BUILD_DIR VERSION SOURCE_DIR    (WINEPREFIX: a prefix made)
set -uo pipefail
cpack=$1 build=$2 version=$3
command -v wine >/dev/null || { echo "wine is not installed"; exit 77; }
[ -d "${WINEPREFIX:-}/drive_c" ] || { echo "no wine prefix in WINEPREFIX"; exit 77; }
# The zip is unzipped into C:\DLVRTEST of the prefix.
test_dir=$WINEPREFIX/drive_c/DLVRTEST
rm -rf -- "$test_dir" && mkdir -p "$test_dir"
set -- "$test_dir" "$4"
. "$(dirname "$0")/common.sh"
trap 'rm -rf -- "$work" "$test_dir"' EXIT

if ! timeout 120 "$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "cpack failed"
  exit 1
fi
folder=delver-$version-win64
check "the zip is named by the version" "$folder.zip" "$(cd "$work/out" && ls -- *.zip)"
(cd "$test_dir" && cmake -E tar xf "$work/out/$folder.zip") || { echo "cannot unzip $folder.zip"; exit 1; }
check "the zip holds one folder with the four files" \
  "$folder/ $folder/LICENSE $folder/README.txt $folder/delver.cmd $folder/delver.exe" \
  "$(cd "$test_dir" && find "$folder" \( -type d -printf '%p/\n' -o -printf '%p\n' \) | LC_ALL=C sort | xargs)"
for text in LICENSE README.txt; do
  lines=$(wc -l <"$test_dir/$folder/$text")
  check "$text ends every line in CR LF" "$lines" "$(grep -c $'\r$' "$test_dir/$folder/$text")"
done
grep -q 'PATH' "$test_dir/$folder/README.txt" || fail "README.txt does not say how to put the folder on PATH"

# Run from the unzipped folder.
: >"$test_dir/FOUND.TXT"
cd "$test_dir/$folder" || exit 1
banner=$(timeout 60 wine delver.exe --version </dev/null 2>/dev/null | tr -d '\r')
check "--version names the version" "DELVER $version " "${banner:0:$((8 + ${#version}))}"
found=$(timeout 60 wine delver.exe 'C:\DLVRTEST\F*.TXT' /N </dev/null 2>/dev/null | tr -d '\r')
check "a search from the unzipped folder" 'C:\DLVRTEST\FOUND.TXT' "$found"

finish "the Windows zip as expected"
