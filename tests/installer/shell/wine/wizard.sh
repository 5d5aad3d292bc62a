#!/usr/bin/env bash
# The wizard from welcome to finish, with a restart offered and declined:
# every page's texts, Back and Next, the browser, the abort question, the
# copy, the shortcuts, no restart, exit status 0.
source "$(dirname "$0")/lib.sh"
prepare
settings --install-path 'C:\Program files\Demo' --program-name Demo --need-reboot yes \
  --start-menu-folder 'Demo Games' \
  --shortcut 'Slots,slots.exe,1' --shortcut 'Tool,bin\tool.exe,0'
start_watcher
drive wizard name=Demo 'initial=C:\Program files\Demo' 'path=C:\Games\Demo' links=yes \
  reboot=yes restart=later walk=full shots=wizard || fail "driver"
expect_installed "$WINE_DRIVE_C/Games/Demo"
group="$programs/Demo Games"
expect_link "$group/Slots.lnk" 'C:\Games\Demo\slots.exe' 'C:\Games\Demo'
expect_link "$group/Tool.lnk" 'C:\Games\Demo\bin\tool.exe' 'C:\Games\Demo\bin'
expect_link "$desktop/Slots.lnk" 'C:\Games\Demo\slots.exe' 'C:\Games\Demo'
expect_no_file "$desktop/Tool.lnk"
expect_no_restart
# The default background: 255 bands of 3 pixels from blue 224 down to 32, the
# 3 pixels left over at the bottom in the end colour.
expect_pixel wizard-1-welcome 500 2 'srgb(0,0,224)'
expect_pixel wizard-1-welcome 500 3 'srgb(0,0,223)'
expect_pixel wizard-1-welcome 500 761 'srgb(0,0,33)'
expect_pixel wizard-1-welcome 500 762 'srgb(0,0,32)'
expect_pixel wizard-1-welcome 500 767 'srgb(0,0,32)'
finish
