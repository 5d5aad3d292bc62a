#!/usr/bin/env bash
# Under code page 1251: a Russian product name (pkgtool settings writes it in
# Windows-1251), no restart needed, the Start-menu folder turned off on the
# folder page, and a
# package whose second entry fails its checksum (the engine's box owned by
# the copy page, text 552 and bar 423 read while it is open).
source "$(dirname "$0")/lib.sh"
prepare --bad-crc 'data\levels.dat'
settings --program-name 'Игра Бревадо' --need-reboot no --start-menu-folder 'Игры' \
  --shortcut 'Slots,slots.exe,1' --shortcut 'Tool,bin\tool.exe,0'
start_watcher
drive wizard 'name=Игра Бревадо' 'path=C:\Игры\Бревадо' links=yes reboot=no walk=short \
  startmenu=off package=crc 'crcpath=C:\Игры\Бревадо\data\levels.dat' shots=wizard-ru \
  || fail "driver"
expect_installed "$WINE_DRIVE_C/Игры/Бревадо" 'data/levels.dat'
expect_no_file "$programs/Игры"
expect_link "$desktop/Slots.lnk" 'C:\Игры\Бревадо\slots.exe' 'C:\Игры\Бревадо'
expect_no_file "$desktop/Tool.lnk"
expect_no_restart
finish
