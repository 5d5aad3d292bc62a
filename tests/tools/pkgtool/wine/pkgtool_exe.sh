#!/usr/bin/env bash
# pkgtool.exe, the package builder on Windows, under Wine with the ANSI code
# page 1251: it makes packages of every kind (stored, method 1.5, method 2.0,
# solid, in volumes, the old layout) from a payload with Russian names, then
# lists, tests and extracts each itself; the native pkgtool and Tolvane
# (unattended) unpack the same packages. Every file must come out unchanged
# under its own name, stored as code-page 1251 bytes.
#
# Runs inside scripts/wine/run-in-prefix.sh (WINEPREFIX, WINE_DRIVE_C set) with
# WIN32_BIN_DIR and PKGTOOL (the native one) from CTest.
set -uo pipefail
: "${WIN32_BIN_DIR:?}" "${PKGTOOL:?}" "${WINE_DRIVE_C:?}"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

tools=$WINE_DRIVE_C/tools          # C:\tools: pkgtool.exe
payload=$WINE_DRIVE_C/Данные       # C:\Данные: what every package holds
packages=$WINE_DRIVE_C/packages    # C:\packages\KIND\data.pkg
mkdir -p "$tools" "$payload/Справка/Пустая папка" "$payload/bin" "$packages"
cp "$WIN32_BIN_DIR/pkgtool.exe" "$tools/"
exe() { wine 'C:\tools\pkgtool.exe' "$@"; }

head -c 150000 /dev/urandom >"$payload/bin/Игра.exe"
printf 'Правила игры: три одинаковых знака выигрывают.\r\n%.0s' $(seq 1 400) |
    iconv -f UTF-8 -t CP1251 >"$payload/Справка/Читай меня.txt"
seq 1 30000 >"$payload/уровни.dat"
: >"$payload/пусто.txt"

# Windows' own conventions first: help, version, a usage error, the default
# code page, and a code page extract cannot name files by here.
exe --help >/dev/null && pass "pkgtool.exe --help" || fail "pkgtool.exe --help: status $?"
exe --version | tr -d '\r' | grep -Eq '^pkgtool [0-9]+\.[0-9]+\.[0-9]+$' && pass "pkgtool.exe --version" ||
    fail "pkgtool.exe --version"
exe list >/dev/null 2>&1
[ $? = 64 ] && pass "usage error: 64" || fail "pkgtool.exe list without an archive: not 64"
exe help create | grep -q 'default 1251, the ANSI code page' && pass "default code page: the ANSI one" ||
    fail "pkgtool.exe help create: $(exe help create | grep codepage)"

# The packages, made in the payload folder so that names start at its top.
# kind: the options of pkgtool.exe create
kinds=(
    "store:--method store"
    "m15:--method 1.5"
    "m15-solid:--method 1.5 --solid"
    "m20:--method 2.0"
    "m20-solid:--solid"
    "m20-volumes:--solid --volume-size 40k"
    "m15-volumes:--method 1.5 --volume-size 30k"
    "old-layout:--old-layout --solid"
)
for k in "${kinds[@]}"; do
    kind=${k%%:*} options=${k#*:}
    mkdir -p "$packages/$kind"
    # shellcheck disable=SC2086
    if (cd "$payload" && exe create $options "C:\\packages\\$kind\\data.pkg" bin Справка уровни.dat пусто.txt \
            >"$packages/$kind.create.log" 2>&1); then
        pass "$kind: made ($(tr -d '\r' <"$packages/$kind.create.log"))"
    else
        fail "$kind: pkgtool.exe create: $(cat "$packages/$kind.create.log")"
    fi
done

# The same tree as the payload, under `dest` (host paths).
expect_tree() {
    local what=$1 dest=$2
    if diff -r "$payload" "$dest" >/dev/null 2>&1; then pass "$what: every file and folder"
    else fail "$what: $(diff -r "$payload" "$dest" 2>&1 | head -n 5)"; fi
}

# The names every package holds, folders included, as code page 1251 reads
# them; UTF-8 here.
(cd "$payload" && find bin Справка уровни.dat пусто.txt | sed 's|/|\\|g' | LC_ALL=C sort) >"$packages/names.want"
json_names() { python3 -c 'import json, sys; [print(json.loads(l)["name"]) for l in sys.stdin]' | LC_ALL=C sort -u; }

for k in "${kinds[@]}"; do
    kind=${k%%:*}
    dir=$packages/$kind
    wdir="C:\\packages\\$kind"
    exe list "$wdir\\data.pkg" >"$dir.list" 2>&1 && pass "$kind: pkgtool.exe list" ||
        fail "$kind: pkgtool.exe list: $(cat "$dir.list")"
    exe test "$wdir\\data.pkg" >"$dir.test" 2>&1 && pass "$kind: pkgtool.exe test" ||
        fail "$kind: pkgtool.exe test: $(cat "$dir.test")"
    exe extract "$wdir\\data.pkg" "C:\\out\\$kind" >"$dir.extract" 2>&1 ||
        fail "$kind: pkgtool.exe extract: $(cat "$dir.extract")"
    expect_tree "$kind: pkgtool.exe extract" "$WINE_DRIVE_C/out/$kind"
    "$PKGTOOL" extract "$dir/data.pkg" "$PWD/native/$kind" >"$dir.native" 2>&1 ||
        fail "$kind: native extract: $(cat "$dir.native")"
    expect_tree "$kind: native pkgtool extract" "$PWD/native/$kind"
    # The stored bytes read as code page 1251 by the native tool.
    "$PKGTOOL" list --json --codepage 1251 "$dir/data.pkg" | json_names >"$dir.names"
    cmp -s "$dir.names" "$packages/names.want" && pass "$kind: names stored in code page 1251" ||
        fail "$kind: stored names: $(tr '\n' ' ' <"$dir.names")"
    # Both tools tell the same entries in JSON, pkgtool.exe from the ANSI
    # code page and the native one from 1251, both into UTF-8.
    exe list --json "$wdir\\data.pkg" | tr -d '\r' |
        python3 -c 'import json, sys; [print(json.loads(l)["name"], json.loads(l)["checksum"]) for l in sys.stdin]' \
        >"$dir.exe.json"
    "$PKGTOOL" list --json "$dir/data.pkg" |
        python3 -c 'import json, sys; [print(json.loads(l)["name"], json.loads(l)["checksum"]) for l in sys.stdin]' \
        >"$dir.native.json"
    cmp -s "$dir.exe.json" "$dir.native.json" && grep -q 'Справка\\Читай меня.txt' "$dir.exe.json" &&
        pass "$kind: list --json alike on both sides" ||
        fail "$kind: list --json: $(diff "$dir.exe.json" "$dir.native.json" | head -n 4)"
done

# Windows paths: a full path with backslashes is stored under its last
# component; a package made again replaces the old one, which is left out of
# its own inputs.
exe create --quiet --method store 'C:\packages\full.pkg' 'C:\Данные\bin' 2>&1 || fail "create from a full path"
want=$(printf 'bin\nbin\\Игра.exe')
[ "$(exe list --json 'C:\packages\full.pkg' | tr -d '\r' | json_names)" = "$want" ] &&
    pass "a full Windows path is stored under its last component" ||
    fail "full path: $(exe list 'C:\packages\full.pkg')"
mkdir -p "$packages/again"
cp "$payload/уровни.dat" "$packages/again/"
(cd "$packages/again" && exe create --quiet data.pkg . && exe create data.pkg .) >"$packages/again.log" 2>&1 ||
    fail "create twice: $(cat "$packages/again.log")"
grep -q 'warning: skipping .*data.pkg' "$packages/again.log" &&
    [ "$(exe list --json 'C:\packages\again\data.pkg' | tr -d '\r' | json_names)" = "уровни.dat" ] &&
    pass "made again: the old package replaced and left out" ||
    fail "made again: $(cat "$packages/again.log"; exe list 'C:\packages\again\data.pkg')"
exe extract --codepage 866 'C:\packages\m20\data.pkg' 'C:\out\cp866' >/dev/null 2>&1
[ $? = 64 ] && [ ! -e "$WINE_DRIVE_C/out/cp866" ] && pass "extract takes no code page but the ANSI one" ||
    fail "extract --codepage 866 on Windows was not refused"

# Tolvane installs each package unattended, from the package's own folder.
for k in "${kinds[@]}"; do
    kind=${k%%:*}
    dir=$packages/$kind
    cp "$WIN32_BIN_DIR/Tolvane.exe" "$WIN32_BIN_DIR/setupdriver.exe" "$dir/"
    (cd "$dir" && exe settings --program-name "Проверка $kind" --install-path "C:\\Установлено\\$kind" \
        --auto-setup --need-reboot no 'C:\packages\'"$kind"'\Tolvane.ini') ||
        fail "$kind: pkgtool.exe settings"
    (cd "$dir" && wine setupdriver.exe unattended "shots=pkgtool-exe-$kind") >"$dir.tolvane" 2>&1 ||
        fail "$kind: Tolvane: $(tail -n 5 "$dir.tolvane")"
    expect_tree "$kind: Tolvane" "$WINE_DRIVE_C/Установлено/$kind"
done

if [ "$failures" = 0 ]; then echo "---- all checks passed"; exit 0; fi
echo "---- $failures check(s) failed"; exit 1
