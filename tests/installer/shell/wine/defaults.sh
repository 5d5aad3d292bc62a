#!/usr/bin/env bash
# No settings file and no package: every default, the engine's box for an
# empty install owned by the copy page, the restart preselected, and the
# finish page closed by its close box and Yes, which ends without a restart.
source "$(dirname "$0")/lib.sh"
prepare
rm -f "$setup/data.pkg"
start_watcher
drive wizard links=no reboot=yes walk=short package=missing end=abort shots=defaults \
  || fail "driver"
expect_no_restart
finish
