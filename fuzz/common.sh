# Shared by run-ci.sh and run-long.sh (sourced): the targets, their input
# limits, the fuzz build, and the seed corpora made from seeds/NAME.txt (the
# images of images/ for the image target).
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$fuzz_dir")
fuzz_build=${DELVER_FUZZ_BUILD:-$repo_dir/build-fuzz}
fuzz_targets=(tail delver filespec template image)

# The longest input worth trying for each target.
max_len() {
  case "$1" in
    tail|delver) echo 256 ;;
    image) echo 70000 ;;
    *) echo 128 ;;
  esac
}

# Configures and builds the libFuzzer binaries with clang.
build_fuzz_targets() {
  CC=clang CXX=clang++ cmake -S "$repo_dir" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDELVER_FUZZ=ON -DDELVER_WERROR=ON >/dev/null
  local t list=()
  for t in "${fuzz_targets[@]}"; do list+=(--target "fuzz_$t"); done
  cmake --build "$fuzz_build" -j"$(nproc)" "${list[@]}"
}

# Writes one file per line of seeds/NAME.txt into the directory; for the
# image target, copies the seed images.
make_seeds() {
  local name=$1 dir=$2 n=0 line
  mkdir -p "$dir"
  if [ "$name" = image ]; then
    cp "$fuzz_dir"/images/*.img "$dir/"
    return 0
  fi
  [ -f "$fuzz_dir/seeds/$name.txt" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s' "$line" >"$dir/seed-$n"
    n=$((n + 1))
  done <"$fuzz_dir/seeds/$name.txt"
}

# The libFuzzer options every run uses.
fuzz_options() {
  local name=$1 dict=-dict="$fuzz_dir/delver.dict"
  [ "$name" = image ] && dict=
  echo -timeout=5 -rss_limit_mb=2048 -max_len="$(max_len "$name")" $dict -print_final_stats=1
}

# Executions and edges from the last status line of a libFuzzer log.
log_figures() {
  grep -aE '^#[0-9]+' "$1" | tail -n 1 | sed -E 's/^#([0-9]+).* cov: ([0-9]+).*/\1 \2/'
}
