#!/usr/bin/env bash
# A write error is fatal: the install goes onto a tiny file system that fills
# up, mapped as drive T:. The file system is mounted in a private mount
# namespace, so nothing of it reaches the host, and the prefix's wineserver is
# started inside that namespace by the first program of the run. Ends with the
# error box, status 5, the partial file deleted and the completed ones kept.
# Without the right to make mount namespaces, a user namespace that maps the
# user to root inside gives it; skips (77) where neither is allowed.
if [ "${1:-}" != inside ]; then
  if unshare -m true 2>/dev/null; then exec unshare -m --propagation private bash "$0" inside; fi
  if unshare -rm true 2>/dev/null; then exec unshare -rm --propagation private bash "$0" inside; fi
  echo "no mount namespaces here"
  exit 77
fi
source "$(dirname "$0")/lib.sh"
prepare
mkdir -p "$PWD/tiny"
mount -t tmpfs -o size=64k tmpfs "$PWD/tiny" || { echo "cannot mount a tmpfs"; exit 77; }
ln -s "$PWD/tiny" "$WINEPREFIX/dosdevices/t:"
settings --program-name Demo --install-path 'T:\Demo' --auto-setup --need-reboot no
drive fatal 'text=Write error' status=5 shots=fatal || fail "driver"
for f in bin/tool.exe data/levels.dat readme.txt; do
  cmp -s "$payload/$f" "$PWD/tiny/Demo/$f" && pass "kept $f" || fail "completed $f lost"
done
expect_no_file "$PWD/tiny/Demo/slots.exe"
finish
