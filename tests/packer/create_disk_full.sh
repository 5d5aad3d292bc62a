#!/usr/bin/env bash
# pkgtool create on a file system that fills up: a clear error, a non-zero
# status and nothing of the archive left behind. Runs on a 64 KiB tmpfs in a
# private mount namespace; skips (77) where mount namespaces are not allowed.
set -u
pkgtool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/payload" "$work/out"
head -c 400000 /dev/urandom > "$work/payload/random.bin"
if ! unshare -m true 2>/dev/null; then echo "no mount namespaces here"; exit 77; fi
unshare -m bash -c '
  set -u
  mount -t tmpfs -o size=64k tmpfs "$1/out" || exit 77
  cd "$1"
  "$2" create out/data.pkg payload 2>err.txt
  status=$?
  [ "$status" != 0 ] || { echo "exit 0 on a full disk"; exit 1; }
  grep -q "No space left on device" err.txt || { echo "no clear message:"; cat err.txt; exit 1; }
  [ -z "$(ls -A out)" ] || { echo "left behind:"; ls -la out; exit 1; }
  echo "ok: $(cat err.txt)"
' _ "$work" "$pkgtool"
