#!/usr/bin/env bash
# pkgtool's reading commands on Linux: stored code-page names become UTF-8
# (or stay raw bytes), and extract's exit status tells whether every entry
# came out.
# usage: names_and_status_test.sh PKGTOOL VECTORS_DIR
set -u
pkgtool=$1
vectors=$2
work=$(mktemp -d /tmp/pkgtool-names-$$-XXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cyr=$vectors/container/cyrillic-names/data.pkg

# Code page 1251 by default: the Cyrillic folder and file read right.
"$pkgtool" extract "$cyr" "$work/utf8" >/dev/null 2>&1 || fail "extract of the Cyrillic package failed"
[ -f "$work/utf8/Игра/Читай.txt" ] || fail "no UTF-8 name Игра/Читай.txt: $(cd "$work/utf8" && find .)"

# Another code page reads the same bytes differently.
"$pkgtool" extract --codepage 1252 "$cyr" "$work/cp1252" >/dev/null 2>&1
[ -f "$work/cp1252/Èãðà/×èòàé.txt" ] || fail "--codepage 1252 did not give Èãðà/×èòàé.txt"

# Raw names keep the stored bytes.
"$pkgtool" extract --raw-names "$cyr" "$work/raw" >/dev/null 2>&1
[ -f "$work/raw/$(printf '\310\343\360\340')/$(printf '\327\350\362\340\351').txt" ] ||
    fail "--raw-names did not keep the stored bytes"

# list converts the same way.
"$pkgtool" list "$cyr" | grep -q 'Игра\\Читай.txt' || fail "list does not show Игра\\Читай.txt"

# A destination in UTF-8 under a Cyrillic folder name of the user's.
mkdir -p "$work/Установка"
"$pkgtool" extract "$cyr" "$work/Установка/dest" >/dev/null 2>&1
[ -f "$work/Установка/dest/Игра/Читай.txt" ] || fail "a Cyrillic destination folder was not used as given"

# A destination the code page cannot hold is refused before anything is written.
"$pkgtool" extract "$cyr" "$work/日本" >/dev/null 2>&1
[ $? -eq 64 ] || fail "a destination outside code page 1251 was not refused with 64"
[ ! -e "$work/日本" ] || fail "the refused destination was made"

# Exit statuses: 0 all extracted, 1 after any message, 64 for a bad code page.
status() { "$pkgtool" "$@" >/dev/null 2>&1; echo $?; }
[ "$(status extract "$vectors/container/stored-basic/data.pkg" "$work/s")" = 0 ] || fail "stored-basic: want 0"
[ "$(status extract "$vectors/container/crc-mismatch/data.pkg" "$work/c")" = 1 ] || fail "crc-mismatch: want 1"
[ "$(status extract "$work/no-such.pkg" "$work/m")" = 1 ] || fail "missing archive: want 1"
[ "$(status extract --codepage 99999 "$cyr" "$work/x")" = 64 ] || fail "bad code page: want 64"

# A package cut inside its second file header, and a volume set whose last
# volume is gone: list and test say so and fail; extract keeps what is whole.
mkdir -p "$work/src"
head -c 100 /dev/zero >"$work/src/a.txt"
head -c 100 /dev/zero >"$work/src/b.txt"
"$pkgtool" create --method store "$work/whole.pkg" "$work/src/a.txt" "$work/src/b.txt" >/dev/null 2>&1
# 7 marker + 13 archive header, 32 + 5 header and name, 100 data: b.txt's header at 157.
head -c 167 "$work/whole.pkg" >"$work/cut.pkg"
[ "$(status list "$work/cut.pkg")" = 1 ] || fail "list of a cut package: want 1"
"$pkgtool" list "$work/cut.pkg" 2>&1 | grep -q "cut short" || fail "list does not say the package is cut"
[ "$(status test "$work/cut.pkg")" = 1 ] || fail "test of a cut package: want 1"
"$pkgtool" extract "$work/cut.pkg" "$work/cut" 2>"$work/cut.err" >/dev/null
[ $? = 1 ] || fail "extract of a cut package: want 1"
grep -qx "Неправильный формат архива!" "$work/cut.err" || fail "extract of a cut package: $(cat "$work/cut.err")"
[ -f "$work/cut/a.txt" ] || fail "the whole entry before the cut was not extracted"

head -c 3000 /dev/urandom >"$work/src/big.bin"
mkdir -p "$work/vol"
"$pkgtool" create --method store --volume-size 1000 "$work/vol/set.pkg" "$work/src/big.bin" >/dev/null 2>&1
last=$(ls "$work/vol" | sort | tail -n 1)
rm "$work/vol/$last"
[ "$(status list "$work/vol/set.pkg")" = 1 ] || fail "list of a set without its last volume: want 1"
[ "$(status test "$work/vol/set.pkg")" = 1 ] || fail "test of a set without its last volume: want 1"

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
