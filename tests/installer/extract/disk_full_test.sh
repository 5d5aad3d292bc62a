#!/usr/bin/env bash
# A write that fails because the file system is full ends extraction with
# status 5, "fatal: Write error", and no partial file; the files completed
# before stay, and so does an old file that the failed entry was to replace,
# with no temporary file left beside it. Runs on a 64 KiB tmpfs in a private
# mount namespace, so nothing is mounted on the host. Skips (77) where mount
# namespaces are not allowed.
set -u
pkgtool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/data.pkg" <<'PY'
import struct, sys, zlib
def entry(name, data):
    name = name.encode()
    head = struct.pack("<HBHHIIBIIBBHI", 0, 0x74, 0x8000, 32 + len(name), len(data), len(data),
                       2, zlib.crc32(data), 0, 20, 0x30, len(name), 0x20)
    return head + name + data
arc = bytes([0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00]) + struct.pack("<HBHHHI", 0, 0x73, 0, 13, 0, 0)
arc += entry("small.txt", b"s" * 1000) + entry("big.bin", bytes(range(256)) * 800)
open(sys.argv[1], "wb").write(arc)
PY
mkdir "$work/dest"
if ! unshare -m true 2>/dev/null; then echo "no mount namespaces here"; exit 77; fi
unshare -m bash -c '
  set -u
  mount -t tmpfs -o size=64k tmpfs "$1/dest" || exit 77
  cd "$1"
  "$2" extract data.pkg dest/ 2>err.txt
  status=$?
  [ "$status" = 5 ] || { echo "exit $status, want 5"; cat err.txt; exit 1; }
  grep -qx "fatal: Write error" err.txt || { echo "no fatal line"; cat err.txt; exit 1; }
  [ -f dest/small.txt ] || { echo "completed file missing"; exit 1; }
  [ ! -e dest/big.bin ] || { echo "partial file left behind"; exit 1; }
  [ "$(ls -A dest)" = small.txt ] || { echo "left behind:"; ls -A dest; exit 1; }

  rm -f dest/*
  echo "the old big.bin" >dest/big.bin
  "$2" extract data.pkg dest/ 2>err.txt
  status=$?
  [ "$status" = 5 ] || { echo "over an old file: exit $status, want 5"; cat err.txt; exit 1; }
  [ "$(cat dest/big.bin)" = "the old big.bin" ] || { echo "the old file was not kept"; exit 1; }
  [ "$(ls -A dest | tr "\n" " ")" = "big.bin small.txt " ] || { echo "left behind:"; ls -A dest; exit 1; }
  echo ok
' _ "$work" "$pkgtool"
