#!/usr/bin/env bash
# A package in two volumes on a removable drive (T:, a floppy to Wine), the
# second volume missing at first: the installer asks for it with Retry and
# Cancel, asks again while it is still missing, and goes on once it is there.
source "$(dirname "$0")/lib.sh"
prepare
floppy=$PWD/floppy
mkdir -p "$floppy/later"
"$PKGTOOL" create --method store --volume-size 100k "$floppy/data.pkg" "$payload"/* >/dev/null
mv "$floppy/data.p00" "$floppy/later/"
cp "$setup/Tolvane.exe" "$setup/setupdriver.exe" "$floppy/"
ln -s "$floppy" "$WINEPREFIX/dosdevices/t:"
printf '\n[Software\\\\Wine\\\\Drives] %s\n"t:"="floppy"\n' "$(date +%s)" >>"$WINEPREFIX/system.reg"
"$PKGTOOL" settings --install-path 'C:\Demo' --auto-setup --need-reboot no "$floppy/Tolvane.ini"
(cd "$floppy" && wine setupdriver.exe volume 'text=Вставьте следующий том: data.p00' \
   'from=T:\later\data.p00' 'to=T:\data.p00' shots=volume) 2>&1 | tee "$PWD/driver.log" \
  || fail "driver"
expect_installed "$WINE_DRIVE_C/Demo"
finish
