#!/usr/bin/env bash
# Links in the install folder: host symbolic links to a file, to nothing and
# to a folder, all pointing outside it. Nothing may land outside.
#
# What Win32 code sees of host links under Wine (seen with Wine 8.0): a link
# to a folder is a folder with FILE_ATTRIBUTE_REPARSE_POINT, so the entry
# below it is refused with the error box and the folder entries through it
# are passed over; a link to a file looks like that file and a dangling link
# like no file at all, so those entries are written under a temporary name
# and renamed over the link itself, which replaces the link and leaves its
# target alone. Links cannot be made through the Win32 API under this Wine
# (mklink reports success for file and folder links and makes nothing; /J
# fails), so host links are the only kind tested here.
#
# The install ends with a restart request instead of the success box, so the
# one box the driver answers is the refusal, and the watcher's record of the
# request shows that the install went on to its end after it.
source "$(dirname "$0")/lib.sh"
prepare
outside=$PWD/outside
content=$PWD/links-payload
dest=$WINE_DRIVE_C/Demo
mkdir -p "$outside/dir" "$content/linkdir/sub" "$dest"
echo secret >"$outside/file.txt"
echo "package filelink" >"$content/filelink.txt"
echo "package dangling" >"$content/dangling.txt"
echo planted >"$content/linkdir/planted.txt"
echo fine >"$content/ok.txt"
"$PKGTOOL" create --method store "$setup/data.pkg" "$content/." >/dev/null
ln -s "$outside/file.txt" "$dest/filelink.txt"
ln -s "$outside/absent.txt" "$dest/dangling.txt"
ln -s "$outside/dir" "$dest/linkdir"

settings --program-name Demo --install-path 'C:\Demo' --auto-setup --need-reboot yes
start_watcher
# The restart request may end the driver with the rest of the session, so its
# status says little; every check it did make must have passed.
drive fatal 'text=Невозможно создать файл!' status=0 shots=links || true
if grep -q '^FAIL' driver.log; then fail "the driver: $(grep '^FAIL' driver.log)"; fi
# Its owner, caption, text and one OK button.
[ "$(grep -c '^ok   fatal error box: ' driver.log)" = 4 ] && pass "the refusal box" ||
  fail "the refusal box: $(grep 'fatal error box' driver.log)"
expect_restart

[ "$(cat "$outside/file.txt")" = secret ] && pass "the linked file is unchanged" ||
  fail "the linked file was written: $(cat "$outside/file.txt")"
expect_no_file "$outside/absent.txt"
[ -z "$(ls -A "$outside/dir")" ] && pass "nothing in the linked folder" ||
  fail "the linked folder holds: $(ls -A "$outside/dir")"
[ -L "$dest/linkdir" ] && pass "the folder link stays" || fail "the folder link is gone"
for f in filelink.txt dangling.txt ok.txt; do
  if [ ! -L "$dest/$f" ] && cmp -s "$content/$f" "$dest/$f"; then pass "installed $f"
  else fail "$f: $(ls -l "$dest/$f" 2>&1)"; fi
done
leftovers=$(find "$dest" "$outside" -name '~*.tmp')
[ -z "$leftovers" ] && pass "no temporary file left" || fail "left: $leftovers"
finish
