# Shared steps of the setup program's tests. Sourced by each test script,
# which runs inside scripts/wine/run-in-prefix.sh (WINEPREFIX, WINE_DRIVE_C,
# DISPLAY set) with WIN32_BIN_DIR, PKGTOOL and WINE_SCREENSHOT_DIR from CTest.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${WIN32_BIN_DIR:?}" "${WINE_DRIVE_C:?}" "${PKGTOOL:?}"
failures=0
setup=$WINE_DRIVE_C/setup           # the folder the installer is started from: C:\setup
payload=$PWD/payload                # what the package holds, on the host side

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

# The prefix's one user: Wine names it after the host account.
user_folder() {
  local d
  for d in "$WINE_DRIVE_C"/users/*; do
    [ "$(basename "$d")" = Public ] && continue
    echo "$d"; return
  done
}
desktop=$(user_folder)/Desktop
programs="$(user_folder)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

# Tolvane.exe and the driver in C:\setup, a sample payload packed as data.pkg
# by pkgtool create; with options (--bad-crc NAME) a damaged stored package.
prepare() {
  mkdir -p "$setup" "$payload"
  cp "$WIN32_BIN_DIR/Tolvane.exe" "$WIN32_BIN_DIR/setupdriver.exe" "$setup/"
  python3 "$here/make_package.py" sample "$payload"
  if [ $# -gt 0 ]; then python3 "$here/make_package.py" pack "$setup/data.pkg" "$payload" "$@"
  else "$PKGTOOL" create "$setup/data.pkg" "$payload"/* >/dev/null; fi
}

settings() { "$PKGTOOL" settings "$@" "$setup/Tolvane.ini"; }

# A hidden window of its own that records the end of the session.
start_watcher() {
  (cd "$setup" && exec wine setupdriver.exe watch 'C:\setup\watch.txt' >"$PWD/watcher.log" 2>&1) &
  local i
  for i in $(seq 1 300); do
    grep -q watching "$setup/watcher.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the watcher did not start"
  exit 1
}

expect_no_restart() {
  if [ -s "$setup/watch.txt" ]; then fail "a restart was requested: $(cat "$setup/watch.txt")"
  else pass "no restart requested"; fi
}

expect_restart() {
  local i
  for i in $(seq 1 100); do
    grep -q query-end-session "$setup/watch.txt" 2>/dev/null && break
    sleep 0.1
  done
  if grep -q query-end-session "$setup/watch.txt" 2>/dev/null; then pass "restart requested"
  else fail "no restart request reached the watcher"; fi
}

# The driver, in C:\setup; its lines are shown as they come and kept in
# driver.log, its status returned.
drive() {
  (cd "$setup" && wine setupdriver.exe "$@") 2>&1 | tee "$PWD/driver.log"
}

# Every payload file arrived unchanged under the install folder (host path);
# the names given after the folder are expected to be missing instead.
expect_installed() {
  local dest=$1; shift
  local f rel
  while IFS= read -r -d '' f; do
    rel=${f#"$payload"/}
    if printf '%s\n' "$@" | grep -qx "$rel"; then
      [ ! -e "$dest/$rel" ] && pass "$rel not installed" || fail "$rel should have been deleted"
    elif cmp -s "$f" "$dest/$rel"; then pass "installed $rel"
    else fail "$rel missing or different in $dest"; fi
  done < <(find "$payload" -type f -print0 | sort -z)
}

# A .lnk file read back through the shell-link object.
expect_link() {
  local file=$1 target=$2 workdir=$3 out
  if [ ! -f "$file" ]; then fail "no link $file"; return; fi
  out=$(cd "$setup" && wine setupdriver.exe readlink "$(winepath -w "$file")" | tr -d '\r')
  if [ "$out" = "target=$target"$'\n'"workdir=$workdir" ]; then pass "link ${file##*/}: $target"
  else fail "link $file reads: $out (want $target in $workdir)"; fi
}

# The colour of one pixel of a screenshot, as ImageMagick names it, e.g.
# srgb(0,0,224). Nothing is checked when the run takes no screenshots.
expect_pixel() {
  local shot=${WINE_SCREENSHOT_DIR:-}/$1.png x=$2 y=$3 want=$4 got
  [ -n "${WINE_SCREENSHOT_DIR:-}" ] || return 0
  got=$(convert "$shot" -format "%[pixel:p{$x,$y}]" info: 2>/dev/null || echo "no picture")
  if [ "$got" = "$want" ]; then pass "pixel ($x, $y) of $1: $got"
  else fail "pixel ($x, $y) of $1: $got, want $want"; fi
}

expect_no_file() {
  if [ -e "$1" ]; then fail "unexpected $1"; else pass "no ${1##*/}"; fi
}

finish() {
  if [ "$failures" = 0 ]; then echo "---- all checks passed"; exit 0; fi
  echo "---- $failures check(s) failed"; exit 1
}
