#!/usr/bin/env bash
# Makes the Debian package of the build with CPack and checks it as Debian
# and a user would: lintian finds no error and no warning, and each
# informational tag it gives is explained in the README's packaging notes;
# the control fields carry the project's version, the Depends dpkg-shlibdeps
# computes for the binary, the section and the priority; the package holds
# exactly the install tree and its two documents; the binary is hardened and
# stripped with its build id kept. Unpacked into a fresh root, the program
# runs a search, and the manual page, the completions, the shell functions
# and the examples pass the same tests as after `cmake --install`.
#
#   package_deb.sh CPACK BUILD_DIR VERSION SOURCE_DIR
set -uo pipefail
cpack=$1 build=$2 version=$3
for tool in lintian dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
# The unpacked root's /usr is the prefix of the tests of the installed tree.
root=$(mktemp -d)
mkdir "$root/usr"
set -- "$root/usr" "$4"
. "$(dirname "$0")/common.sh"
trap 'rm -rf -- "$work" "$root"' EXIT
tests_dir=$(cd "$(dirname "$0")" && pwd)

arch=$(dpkg --print-architecture)
if ! timeout 120 "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "cpack failed"
  exit 1
fi
deb=$work/out/delver_${version}_${arch}.deb
made=$(cd "$work/out" && ls -- *.deb)
check "the package file is named by Debian's rule" "delver_${version}_${arch}.deb" "$made"
[ -f "$deb" ] || exit 1

# lintian: no error and no warning; each informational tag listed in the
# README as one that stays.
lint=$(timeout 120 lintian --display-info --fail-on error,warning "$deb" 2>"$work/lintian.err")
status=$?
[ "$status" -eq 0 ] || { fail "lintian exits $status"; echo "$lint"; cat "$work/lintian.err"; }
# The tags that stay are listed before the tags fixed.
notes=$(awk '/^### Packaging notes/ { on = 1; next } on && (/^#/ || /^Tags fixed/) { on = 0 } on' "$source_dir/README.md")
[ -n "$notes" ] || fail "the README has no packaging notes"
while read -r severity _ tag _; do
  [ "$severity" = "I:" ] || continue
  grep -qF -- "\`$tag\`" <<<"$notes" || fail "lintian tag $tag is not explained in the packaging notes"
done <<<"$lint"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package" delver "$(field Package)"
check "Version is the project's" "$version" "$(field Version)"
check "Architecture" "$arch" "$(field Architecture)"
check "Section" utils "$(field Section)"
check "Priority" optional "$(field Priority)"
[[ $(field Maintainer) =~ ^[A-Z][^\<\>]*\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer is not Name <address>: $(field Maintainer)"

# Exactly these entries, with these modes and owners.
expected='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/delver
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/delver
drwxr-xr-x root/root ./usr/share/delver/
-rw-r--r-- root/root ./usr/share/delver/delver.bash
-rw-r--r-- root/root ./usr/share/delver/delver.zsh
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/delver/
-rw-r--r-- root/root ./usr/share/doc/delver/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/delver/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/delver.1.gz
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/site-functions/
-rw-r--r-- root/root ./usr/share/zsh/site-functions/_delver'
actual=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
[ "$actual" = "$expected" ] || { fail "the package's files differ"; diff <(echo "$expected") <(echo "$actual"); }

dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/delver

# Depends is what dpkg-shlibdeps finds for the packaged binary.
mkdir -p "$work/shlibs/debian" && : >"$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$program" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$computed" ] || fail "dpkg-shlibdeps computes no Depends"
check "Depends is the computed one" "$computed" "$(field Depends)"

# Hardened: a position-independent executable, full RELRO bound now, the
# stack protector and fortified calls; stripped of symbols and the
# compiler's notes, the build id kept.
headers=$(readelf -hldSW --dyn-syms "$program")
for mark in 'Type: *DYN' 'GNU_RELRO' 'FLAGS_1.*NOW.*PIE' '\(FLAGS\) *BIND_NOW' '__stack_chk_fail' '__[a-z]*_chk@'; do
  grep -Eq -- "$mark" <<<"$headers" || fail "the binary lacks $mark"
done
for section in .symtab .debug_info .comment; do
  ! grep -qF -- " $section " <<<"$headers" || fail "the binary keeps $section"
done
readelf -n "$program" | grep -q 'Build ID: [0-9a-f]\{40\}' || fail "the binary has no build id"

# The packaged program, its manual page and the package name agree.
banner=$("$program" --version)
check "--version names the version" "DELVER $version " "${banner:0:$((8 + ${#version}))}"
grep -q 'MIT license.*without any warranty' <<<"$banner" || fail "the banner does not name the license: $banner"
page=$root/usr/share/man/man1/delver.1.gz
zcat "$page" | grep -q "^\.TH DELVER 1 [-0-9]* \"DELVER $version\" " || fail "the manual page's header is not of $version"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 timeout 30 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { fail "man warns"; echo "$warnings"; }
# The copyright in Debian's machine-readable format, its license text that
# of LICENSE.
copyright=$root/usr/share/doc/delver/copyright
check "the copyright's format" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$(head -1 "$copyright")"
license=$(awk '/^License: Expat$/ { n++; next } n == 2 && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }' \
  "$copyright")
[ "$license" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ] || fail "the copyright's license text is not that of LICENSE"
grep -q '^Copyright: [0-9]* The DELVER developers$' "$copyright" || fail "the copyright does not name The DELVER developers"
zcat "$root/usr/share/doc/delver/changelog.gz" | head -1 | grep -q "^delver ($version) " ||
  fail "the changelog's first entry is not of $version"

mkdir "$work/tree" && : >"$work/tree/readme.txt"
check "a search from the package" 'C:\README.TXT' \
  "$(DELVER_DRIVES="C=$work/tree" timeout 20 "$program" 'C:*.TXT' /N | tr -d '\r')"

for name in man_page completion_bash completion_zsh shell_function shell_effects examples; do
  out=$(bash "$tests_dir/$name.sh" "$prefix" "$source_dir" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || { fail "$name.sh on the package"; echo "$out"; }
done

finish "the Debian package as expected"
