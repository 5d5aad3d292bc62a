#!/usr/bin/env bash
# Unattended without a restart: files and shortcuts, the success box over a
# background drawn in non-default colours, exit status 0; arguments on the
# command line change nothing.
source "$(dirname "$0")/lib.sh"
prepare
settings --install-path 'C:\Apps\Demo\' --program-name 'Demo Unattended' --auto-setup \
  --need-reboot no --use-horizontal no --gradient-colors 64 --start-color 0,96,0 \
  --end-color 0,16,48 --title-bold no --title-italic no --title-size 24 \
  --title-color 255,255,0 --title-shadow-color 64,0,0 --start-menu-folder Demo \
  --shortcut 'Slots,slots.exe,1' --shortcut 'Tool,bin\tool.exe,1'
start_watcher
drive unattended shots=unattended 'args=/S /D=C:\Elsewhere "Tolvane.ini"' || fail "driver"
drive resources 'C:\setup\Tolvane.exe' || fail "resources"
expect_installed "$WINE_DRIVE_C/Apps/Demo"
# The path ended in a backslash already and got a second one. The working
# folder keeps both; the shell-link object stores the target as a full path,
# which has one.
expect_link "$programs/Demo/Tool.lnk" 'C:\Apps\Demo\bin\tool.exe' 'C:\Apps\Demo\\bin'
expect_link "$desktop/Slots.lnk" 'C:\Apps\Demo\slots.exe' 'C:\Apps\Demo\'
expect_no_restart
# 64 vertical bands of 16 pixels from (0, 96, 0) to (0, 16, 48); the second
# band rounds 96 - 80/63 to 95 and 48/63 to 1.
expect_pixel unattended-success 15 300 'srgb(0,96,0)'
expect_pixel unattended-success 16 300 'srgb(0,95,1)'
expect_pixel unattended-success 1008 300 'srgb(0,16,48)'
expect_pixel unattended-success 1007 300 'srgb(0,17,47)'
finish
