#!/bin/sh
# Measures a walk of a large tree written to a terminal, with C answered at
# the first page prompt, against the same walk redirected to a file, and
# against the terminal alone (cat of the same bytes to a terminal). Runs
# the program on a pseudo-terminal of 24x80 whose reader drains it as fast
# as it can. Needs python3.
#
#   [RUNS=3] bench/terminal.sh [build/delver] [directories] [files-per-directory] [switches]
#
# Each figure is the best of RUNS runs.
set -eu
delver=${1:-build/delver}
dirs=${2:-1000}
files=${3:-1000}
switches=${4:-/N}
command -v python3 >/dev/null || { echo "python3 is needed"; exit 2; }
[ -x "$delver" ] || { echo "no program at $delver"; exit 2; }
delver=$(cd "$(dirname "$delver")" && pwd)/$(basename "$delver")

tree=$(mktemp -d "${TMPDIR:-/tmp}/delver-term-XXXXXX")
trap 'rm -rf "$tree" "$tree.out"' EXIT
d=0
while [ $d -lt "$dirs" ]; do
  dir="$tree/L$((d % 10))/D$d"
  mkdir -p "$dir"
  (cd "$dir" && seq -f "F%05g.TXT" 1 "$files" | xargs touch)
  d=$((d + 1))
done
entries=$(find "$tree" | wc -l)
export DELVER_DRIVES="C=$tree"

# Warm the directory cache once.
"$delver" $switches >/dev/null 2>&1 || true

# Each figure is the best of $runs runs, so that other work on the machine
# weighs as little as it can.
runs=${RUNS:-3}
redirected=
i=0
while [ $i -lt "$runs" ]; do
  start=$(date +%s.%N)
  "$delver" $switches >"$tree.out" 2>&1 || true
  end=$(date +%s.%N)
  redirected=$(awk "BEGIN { t = $end - $start; b = \"$redirected\"; printf \"%.3f\", (b == \"\" || t < b) ? t : b }")
  i=$((i + 1))
done
bytes=$(wc -c <"$tree.out")

python3 - "$delver" "$tree.out" "$redirected" "$runs" $switches <<'PY'
import os, pty, select, struct, fcntl, termios, time, sys, subprocess
delver, captured, redirected, runs = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
args = sys.argv[5:]
prompt = b"<C> continuous :"

def on_pty(argv, answer):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    start = time.monotonic()
    tail = b""
    total = 0
    answered = not answer
    while True:
        r, _, _ = select.select([fd], [], [], 30)
        if not r:
            break
        try:
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        if not data:
            break
        total += len(data)
        if not answered:
            tail = (tail + data)[-64:]
            if prompt in tail:
                os.write(fd, b"C")
                answered = True
    _, status = os.waitpid(pid, 0)
    return time.monotonic() - start, total, status

t, n, status = min(on_pty([delver] + args, True) for _ in range(runs))
c, m, _ = min(on_pty(["/bin/cat", captured], False) for _ in range(runs))
print("terminal, C answered: %8.3f s  %10d bytes  exit %d" % (t, n, os.waitstatus_to_exitcode(status)))
print("cat of the same bytes to a terminal: %8.3f s  %10d bytes" % (c, m))
print("terminal over redirected: %8.3f s (within the terminal's own cost: %s)"
      % (t - redirected, "yes" if t - redirected <= c else "no"))
PY
echo "redirected to a file:  $redirected s  $bytes bytes"
echo "entries in the tree:   $entries"
