#!/usr/bin/env bash
# The restart request, observed inside the prefix by a watcher window: at the
# end of an unattended install (mode unattended) or from the finish page
# (mode wizard). The request ends every program of the session, so the
# installer's own status says nothing here.
source "$(dirname "$0")/lib.sh"
mode=$1
prepare
if [ "$mode" = unattended ]; then
  settings --program-name Demo --install-path 'C:\Demo' --auto-setup --need-reboot yes
  start_watcher
  (cd "$setup" && timeout 60 wine Tolvane.exe) || true
else
  settings --program-name Demo --install-path 'C:\Demo' --need-reboot yes
  start_watcher
  drive wizard name=Demo 'initial=C:\Demo' 'path=C:\Demo' links=no menu=no reboot=yes restart=now \
    walk=short shots=restart || true
  grep -q "passed up to the restart request" driver.log || fail "the wizard walk"
fi
expect_installed "$WINE_DRIVE_C/Demo"
expect_restart
finish
