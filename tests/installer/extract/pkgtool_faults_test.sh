#!/usr/bin/env bash
# Faults that a run of pkgtool shows as a user meets them: a FIFO where the
# package or a volume should be is passed over instead of blocking for ever
# (each run is limited to 20 seconds); a package cut inside a header is not
# taken for a complete one; a solid set opened at a later volume says why it
# stops.
set -u
pkgtool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# New-layout packages of stored entries; an entry split over volumes has the
# whole entry's size and checksum in each part.
python3 - <<'PY'
import struct, zlib
def entry(name, data, flags=0, unp=None, crc_of=None):
    name, data = name.encode(), data.encode()
    crc = zlib.crc32((crc_of or data.decode()).encode())
    head = struct.pack("<HBHHIIBIIBBHI", 0, 0x74, 0x8000 | flags, 32 + len(name), len(data),
                       len(data) if unp is None else unp, 2, crc, 0, 20, 0x30, len(name), 0x20)
    return head + name + data
def archive(flags, *entries):
    return bytes([0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00]) + \
        struct.pack("<HBHHHI", 0, 0x73, flags, 13, 0, 0) + b"".join(entries)
open("two.pkg", "wb").write(archive(0, entry("a.txt", "alpha"), entry("b.txt", "bravo")))
open("span.pkg", "wb").write(archive(1, entry("span.txt", "one|", 2, 8, "one|two.")))
open("span.p00", "wb").write(archive(1, entry("span.txt", "two.", 1, 8, "one|two.")))
# A solid set opened at its second volume, with no first volume beside it.
open("solid.p00", "wb").write(archive(9, entry("x.txt", "rest", 1, 8, "firstrest")))
PY

# run NAME ARGS...: pkgtool with a time limit; its status in $status, its
# error lines in NAME.err.
run() {
  local name=$1; shift
  timeout 20 "$pkgtool" "$@" >"$name.out" 2>"$name.err"
  status=$?
  [ "$status" != 124 ] || fail "$name: pkgtool blocked"
}

mkfifo fifo.pkg
run fifo-package extract fifo.pkg dest/
[ "$(cat fifo-package.err)" = "Нет файлов для установки!" ] ||
  fail "fifo-package: $(cat fifo-package.err)"

cp span.pkg fifo-span.pkg && mkfifo fifo-span.p00
run fifo-volume extract fifo-span.pkg dest/
[ "$(cat fifo-volume.err)" = "Ошибка CRC!" ] || fail "fifo-volume: $(cat fifo-volume.err)"
[ ! -e dest/span.txt ] || fail "fifo-volume: span.txt left"

run volumes extract span.pkg dest/
[ "$status" = 0 ] && [ "$(cat dest/span.txt)" = "one|two." ] || fail "volumes: $(cat volumes.err)"

# b.txt's header cut after 20 of its 32 fixed bytes.
head -c $((20 + 42 + 20)) two.pkg >cut.pkg
run cut-extract extract cut.pkg cut/
[ "$status" = 1 ] && [ "$(cat cut-extract.err)" = "Неправильный формат архива!" ] ||
  fail "cut-extract: status $status, $(cat cut-extract.err)"
[ "$(cat cut/a.txt)" = alpha ] || fail "cut-extract: a.txt"
run cut-test test cut.pkg
[ "$status" = 1 ] && ! grep -q "all entries verified" cut-test.out ||
  fail "cut-test: status $status, $(cat cut-test.out)"

run later-volume extract solid.p00 later/
[ "$status" = 2 ] &&
  [ "$(cat later-volume.err)" = "fatal: The package starts in an earlier volume; open its first volume" ] ||
  fail "later-volume: status $status, $(cat later-volume.err)"

[ "$failures" = 0 ] && echo ok
exit $((failures > 0))
