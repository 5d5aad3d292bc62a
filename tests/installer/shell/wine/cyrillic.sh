#!/usr/bin/env bash
# Cyrillic names end to end under code page 1251: a payload with Russian
# file and folder names packed by pkgtool create, Russian settings written by
# pkgtool settings (both from UTF-8 into code page 1251), installed through
# the wizard. The captions, the installed names, the Start-menu folder and the
# shortcut names must read right; the native pkgtool reads the same names back.
source "$(dirname "$0")/lib.sh"
mkdir -p "$setup" "$payload/Справка" "$payload/данные"
cp "$WIN32_BIN_DIR/Tolvane.exe" "$WIN32_BIN_DIR/setupdriver.exe" "$setup/"
head -c 20000 /dev/urandom >"$payload/Игра.exe"
printf 'Правила игры\r\n%.0s' $(seq 1 200) | iconv -f UTF-8 -t CP1251 >"$payload/Справка/Читай меня.txt"
printf 'уровень %d\r\n' $(seq 1 500) >"$payload/данные/уровни.dat"
"$PKGTOOL" create --solid "$setup/data.pkg" "$payload"/* >/dev/null || fail "pkgtool create"
settings --program-name 'Игра Бревадо' --install-path 'C:\Игры\Бревадо' --need-reboot no \
  --start-menu-folder 'Игры' --shortcut 'Слоты,Игра.exe,1' --shortcut 'Справка,Справка\Читай меня.txt,0'

"$PKGTOOL" list "$setup/data.pkg" | grep -q 'Справка\\Читай меня.txt' && pass "pkgtool list reads the names" ||
  fail "pkgtool list: $("$PKGTOOL" list "$setup/data.pkg")"
"$PKGTOOL" extract "$setup/data.pkg" "$PWD/native" >/dev/null || fail "native extract"
cmp -s "$payload/данные/уровни.dat" "$PWD/native/данные/уровни.dat" && pass "native extract names" ||
  fail "native extract: $(cd "$PWD/native" && find .)"

start_watcher
drive wizard 'name=Игра Бревадо' 'initial=C:\Игры\Бревадо' 'path=C:\Игры\Бревадо' links=yes \
  reboot=no walk=short shots=cyrillic || fail "driver"
expect_installed "$WINE_DRIVE_C/Игры/Бревадо"
expect_link "$programs/Игры/Слоты.lnk" 'C:\Игры\Бревадо\Игра.exe' 'C:\Игры\Бревадо'
expect_link "$programs/Игры/Справка.lnk" 'C:\Игры\Бревадо\Справка\Читай меня.txt' 'C:\Игры\Бревадо\Справка'
expect_link "$desktop/Слоты.lnk" 'C:\Игры\Бревадо\Игра.exe' 'C:\Игры\Бревадо'
expect_no_file "$desktop/Справка.lnk"
expect_no_restart
finish
