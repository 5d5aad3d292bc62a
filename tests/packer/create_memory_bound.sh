#!/usr/bin/env bash
# pkgtool create holds no whole entry, packed or not: under an address-space
# limit well below the size of a file, the file packs and extracts intact:
# incompressible data with method 2.0 over volumes (its packed data is as
# large as the file), and zeros with method 1.5 (the input is never held
# whole). Skips (77) where the
# binary cannot run under such a limit at all (sanitizer builds reserve
# terabytes of address space).
set -u
pkgtool=$(realpath "$1")
limit_kb=$((96 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/probe"
echo small > "$work/probe/a.txt"
if ! (ulimit -v $limit_kb && "$pkgtool" create "$work/probe.pkg" "$work/probe") 2>/dev/null; then
  echo "pkgtool does not run under a limit of $limit_kb KiB here"; exit 77
fi
head -c $((128 << 20)) /dev/urandom > "$work/random.bin"
truncate -s $((128 << 20)) "$work/zeros.bin"
fail=0
for run in "random.bin --level 1 --multimedia off --volume-size 50m" "zeros.bin --method 1.5 --level 1"; do
  set -- $run; input=$1; shift; opts="$*"
  rm -rf "$work/in" "$work/out" "$work/x"; mkdir -p "$work/in" "$work/out"
  ln "$work/$input" "$work/in/big.bin"
  if ! (ulimit -v $limit_kb && cd "$work" && "$pkgtool" create $opts out/data.pkg in) 2>"$work/err.txt"; then
    echo "FAIL create $opts under $limit_kb KiB: $(cat "$work/err.txt")"; fail=1; continue
  fi
  (cd "$work/out" && "$pkgtool" extract data.pkg ../x) >/dev/null 2>"$work/err.txt"
  if [ -s "$work/err.txt" ] || ! cmp -s "$work/in/big.bin" "$work/x/in/big.bin"; then
    echo "FAIL extract $opts: $(cat "$work/err.txt")"; fail=1; continue
  fi
  echo "ok   $input $opts: 128 MiB packed under a $limit_kb KiB address-space limit ($(ls "$work/out" | wc -l) file(s))"
done
exit $fail
