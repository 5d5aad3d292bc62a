#!/usr/bin/env bash
# Runs one command against a fresh Wine prefix on a private X server, then cleans up.
#
#   run-in-prefix.sh --template DIR --work DIR [options] -- COMMAND [ARGS...]
#
#   --template DIR   template prefix; booted once (under a lock, DIR.lock) when missing,
#                    then only copied. Keep it inside the build tree.
#   --work DIR       this run's folder, emptied first: DIR/prefix (the copy), DIR/home (HOME),
#                    DIR/tmp (TMPDIR). Nothing is written into the host's home folder.
#   --locale LOC     LC_ALL for Wine; it picks the ANSI code page: ru_RU.UTF-8 gives 1251,
#                    C.UTF-8 (the default) or en_US.UTF-8 gives 1252.
#   --desktop WxH    make Wine's virtual desktop of that size the prefix's default desktop, so
#                    windows get title bars and every program of the run shares one desktop.
#   --screen WxHxD   Xvfb screen (default 1024x768x24).
#   --timeout SEC    the command is stopped after SEC seconds (default 240); exit status 124.
#   --keep           keep DIR/prefix after the run (it is removed by default).
#   --use-display    run on the X display named by DISPLAY instead of a private Xvfb, so a
#                    person at that screen can use the programs.
#   --boot-only      only make sure the template is booted (no --work, no command).
#
# The command runs in DIR with WINEPREFIX, DISPLAY, HOME, TMPDIR, LC_ALL, WINEDEBUG=-all and
# WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" set, plus:
#   WINE_DRIVE_C     the copy's drive_c (put test files there, e.g. $WINE_DRIVE_C/Brevado)
#   WINE_SCREENSHOT  path of screenshot.sh: "$WINE_SCREENSHOT" out.png grabs the whole screen
# Its exit status is the script's. Afterwards every Wine process of the copy is ended
# (wineserver -k) and the private Xvfb is stopped by its PID, also on failure or interrupt.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
template="" work="" locale_name="C.UTF-8" desktop="" screen="1024x768x24" limit=240 keep=0 boot_only=0
use_display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --template) template=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --locale) locale_name=$2; shift 2 ;;
    --desktop) desktop=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --use-display) use_display=1; shift ;;
    --boot-only) boot_only=1; shift ;;
    --) shift; break ;;
    *) echo "run-in-prefix: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$template" ] || { [ "$boot_only" = 0 ] && { [ -z "$work" ] || [ $# -eq 0 ]; }; }; then
  echo "usage: run-in-prefix.sh --template DIR --work DIR [options] -- COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in wine wineserver wineboot Xvfb flock; do
  command -v "$tool" >/dev/null || { echo "run-in-prefix: $tool not found" >&2; exit 2; }
done
template=$(realpath -m "$template")
if [ "$boot_only" = 0 ]; then
  work=$(realpath -m "$work")
  case "$work" in
    /|"$HOME"|"$template"*) echo "run-in-prefix: refusing work folder $work" >&2; exit 2 ;;
  esac
fi

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Host settings that would lead Wine back into the host's home folder.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DESKTOP_DIR XDG_RUNTIME_DIR WINEARCH

# A user folder of the prefix that is a link (Wine links Desktop, Documents, ... to $HOME)
# becomes a real, empty folder, so shortcuts and documents stay inside the prefix.
unlink_user_folders() {
  local d
  for d in "$1"/drive_c/users/*/*; do
    if [ -L "$d" ]; then rm -f "$d"; mkdir -p "$d"; fi
  done
}

# What the template depends on outside itself: the Wine version and Wine's own fonts. A
# template made under other ones is made anew.
host_stamp() {
  echo "$(wine --version 2>/dev/null) $(ls -l /usr/share/wine/fonts 2>/dev/null | md5sum | cut -c1-32)"
}

boot_template() {
  mkdir -p "$(dirname "$template")"
  exec 8>"$template.lock"
  flock 8
  local stamp
  stamp=$(host_stamp)
  if [ ! -f "$template/.booted" ] || [ "$(cat "$template/.booted")" != "$stamp" ]; then
    local staging="$template.staging"
    rm -rf "$staging" "$template"
    mkdir -p "$staging.home"
    echo "run-in-prefix: booting the template prefix (once) ..." >&2
    HOME="$staging.home" WINEPREFIX="$staging" wineboot -i >/dev/null 2>&1 || true
    HOME="$staging.home" WINEPREFIX="$staging" wineserver -w || true
    if [ ! -f "$staging/system.reg" ]; then
      echo "run-in-prefix: wineboot made no prefix" >&2
      exit 3
    fi
    unlink_user_folders "$staging"
    # Wine's own fonts (Tahoma, MS Sans Serif, Marlett for the caption buttons, ...) are not
    # found where this Wine looks for them; in the Windows font folder they are.
    if [ -d /usr/share/wine/fonts ]; then
      cp /usr/share/wine/fonts/* "$staging/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    rm -rf "$staging.home"
    echo "$stamp" >"$staging/.booted"
    mv "$staging" "$template"
  fi
  flock -u 8
  exec 8>&-
}

# The copy shares the template's program files (dll, exe, ...) by hard links: Wine only reads
# them. Everything else (registry, ini files, user folders) is copied for real, because Wine and
# the programs under test rewrite such files in place.
copy_template() {
  cp -al "$template" "$prefix"
  (cd "$prefix" && find . -type f -links +1 \
      ! -iname '*.dll' ! -iname '*.exe' ! -iname '*.drv' ! -iname '*.sys' ! -iname '*.nls' \
      ! -iname '*.ocx' ! -iname '*.cpl' ! -iname '*.acm' ! -iname '*.tlb' ! -iname '*.vxd' \
      ! -iname '*.ttf' ! -iname '*.fon' -print0) |
    while IFS= read -r -d '' f; do
      cp --remove-destination -p "$template/$f" "$prefix/$f"
    done
  rm -f "$prefix/.booted"
}

set_default_desktop() {
  # Appended as text while no wineserver runs for the copy; the template has neither key.
  local stamp
  stamp=$(date +%s)
  printf '\n[Software\\\\Wine\\\\Explorer] %s\n"Desktop"="Default"\n\n[Software\\\\Wine\\\\Explorer\\\\Desktops] %s\n"Default"="%s"\n' \
    "$stamp" "$stamp" "$1" >>"$prefix/user.reg"
}

xvfb_pid=""
cleanup() {
  local rc=$?
  set +e
  if [ -n "${prefix:-}" ] && [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ "$keep" = 0 ] && [ -n "${prefix:-}" ]; then rm -rf "$prefix"; fi
  exit $rc
}

start_xvfb() {
  local fdfile="$work/display"
  : >"$fdfile"
  # -displayfd: Xvfb picks a free display itself and writes its number once it accepts clients.
  Xvfb -displayfd 9 -screen 0 "$screen" -nolisten tcp -noreset 9>"$fdfile" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 1 200); do
    if grep -q '^[0-9]' "$fdfile" 2>/dev/null; then
      export DISPLAY=":$(head -n1 "$fdfile" | tr -d '[:space:]')"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "run-in-prefix: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2 || true
  exit 3
}

boot_template
if [ "$boot_only" = 1 ]; then exit 0; fi

prefix="$work/prefix"
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ -d "$prefix" ]; then
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
fi
rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"
copy_template
if [ -n "$desktop" ]; then set_default_desktop "$desktop"; fi
if [ "$use_display" = 1 ] && [ -n "${DISPLAY:-}" ]; then :; else start_xvfb; fi

export WINEPREFIX="$prefix" HOME="$work/home" TMPDIR="$work/tmp" LC_ALL="$locale_name"
export WINE_DRIVE_C="$prefix/drive_c" WINE_SCREENSHOT="$here/screenshot.sh"
cd "$work"
set +e
timeout --kill-after=10 "$limit" "$@"
rc=$?
set -e
if [ $rc = 124 ]; then echo "run-in-prefix: command stopped after $limit s" >&2; fi
exit $rc
