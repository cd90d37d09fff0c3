#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the tree holds
# exactly the program, its manual page (gzipped), the shell functions and the
# completions: nothing else (no library, header or test tool) is installed.
#
#   installed_tree.sh CMAKE BUILD_DIR PREFIX
set -euo pipefail
cmake=$1 build=$2 prefix=$3
rm -rf -- "$prefix"
timeout 60 "$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Directories end in "/".
expected='bin/
bin/delver
share/
share/bash-completion/
share/bash-completion/completions/
share/bash-completion/completions/delver
share/delver/
share/delver/delver.bash
share/delver/delver.zsh
share/man/
share/man/man1/
share/man/man1/delver.1.gz
share/zsh/
share/zsh/site-functions/
share/zsh/site-functions/_delver'
actual=$(cd "$prefix" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "installed tree differs:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
[ -x "$prefix/bin/delver" ] || { echo "bin/delver is not executable"; exit 1; }
for f in share/man/man1/delver.1.gz share/delver/delver.bash share/delver/delver.zsh \
         share/bash-completion/completions/delver share/zsh/site-functions/_delver; do
  [ ! -x "$prefix/$f" ] || { echo "$f should not be executable"; exit 1; }
done
"$prefix/bin/delver" --version | grep -q '^DELVER ' || { echo "bin/delver does not run"; exit 1; }
echo "installed tree as expected"
