#!/usr/bin/env bash
# What a person would download: the setup folder of Brevado, the same folder
# as a zip, and the package builder for Windows.
#
#   dist.sh [--unattended] [--volumes] PKGTOOL WIN32_BIN_DIR OUT
#
#   PKGTOOL        the native pkgtool, which makes the package and the settings
#   WIN32_BIN_DIR  the Win32 build's bin folder (Brevado.exe, Tolvane.exe, pkgtool.exe)
#   OUT            the folder to write; its three results are made anew:
#     OUT/Brevado-setup/      Tolvane.exe, Tolvane.ini and data.pkg (and its volumes)
#     OUT/Brevado-setup.zip   that folder, as a person downloads it
#     OUT/pkgtool-win32/      pkgtool.exe and README.txt
#   --unattended   Tolvane.ini installs without the wizard (AutoSetup)
#   --volumes      data.pkg is split into volumes of 60 KiB (data.p00, ...)
#
# The package and the settings are made here and nowhere else: make dist, make
# demo and the end-to-end tests all install from this zip.
set -euo pipefail
auto=() split=()
while [ $# -gt 0 ]; do
  case "$1" in
    --unattended) auto=(--auto-setup yes); shift ;;
    --volumes) split=(--volume-size 60k); shift ;;
    -*) echo "dist.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 3 ]; then
  echo "usage: dist.sh [--unattended] [--volumes] PKGTOOL WIN32_BIN_DIR OUT" >&2
  exit 2
fi
pkgtool=$(realpath "$1")
bin=$(realpath "$2")
mkdir -p "$3"
out=$(realpath "$3")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for f in Brevado.exe Tolvane.exe pkgtool.exe; do
  [ -f "$bin/$f" ] || { echo "dist.sh: $bin/$f is missing (build the Win32 programs first)" >&2; exit 1; }
done

setup=$out/Brevado-setup
tools=$out/pkgtool-win32
rm -rf "$setup" "$tools" "$out/Brevado-setup.zip"
mkdir -p "$setup" "$tools"

# The game and its pictures, packed by name at the top of the package, so that
# they land in c:\Brevado, where the game looks for its pictures.
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$bin/Brevado.exe" "$root"/game/pictures/out/{1,2,3,4}.wmf "$root/game/pictures/out/fon.jpg" "$stage/"
(cd "$stage" && "$pkgtool" create --quiet --method 2.0 --solid ${split[@]+"${split[@]}"} \
    "$setup/data.pkg" Brevado.exe 1.wmf 2.wmf 3.wmf 4.wmf fon.jpg)
"$pkgtool" settings --program-name Brevado --install-path 'C:\Brevado' --start-menu-folder Brevado \
  --shortcut 'Brevado,Brevado.exe,1' --need-reboot no \
  --use-gradient yes --start-color 0,64,160 --end-color 0,0,32 \
  --use-title yes --title-font Arial --title-size 48 --title-bold yes --title-italic yes \
  --title-color 255,220,64 --title-shadow-color 0,0,0 ${auto[@]+"${auto[@]}"} "$setup/Tolvane.ini"
cp "$bin/Tolvane.exe" "$setup/"
"$pkgtool" test "$setup/data.pkg" >/dev/null

# The zip holds the folder itself, so it unpacks into Brevado-setup\.
(cd "$out" && python3 -m zipfile -c Brevado-setup.zip Brevado-setup)

cp "$bin/pkgtool.exe" "$tools/"
# Plain text with Windows line ends, for Notepad.
sed 's/$/\r/' >"$tools/README.txt" <<'EOF'
pkgtool.exe - the package builder for the Tolvane setup program
================================================================

pkgtool.exe makes data.pkg, the package Tolvane.exe installs a program from,
and Tolvane.ini, its settings. It also lists, tests and unpacks packages
exactly as Tolvane.exe does. It is a console program: run it from a command
prompt (cmd.exe). It needs nothing else; copy it wherever you like.

Making a setup
--------------

1. Put the program's files in a folder and pack them. Names are stored
   relative to where you run the command:

       cd C:\MyProgram
       pkgtool create --solid C:\Setup\data.pkg .

   Useful options: --method store|1.5|2.0 (default 2.0), --level 1..5
   (speed against size, default 3), --volume-size BYTES (volumes data.pkg,
   data.p00, data.p01, ...; k or m after the number).

2. Write Tolvane.ini:

       pkgtool settings --program-name "My Program" --install-path "C:\My Program"
           --start-menu-folder "My Program" --shortcut "My Program,myprog.exe,1"
           --need-reboot no C:\Setup\Tolvane.ini

   (all on one line).

3. Put Tolvane.exe (it comes in Brevado-setup) beside data.pkg and
   Tolvane.ini. Ship the three files (and the volumes) in one folder; the user
   starts Tolvane.exe from there.

Checking a package
------------------

    pkgtool list C:\Setup\data.pkg        what it holds
    pkgtool test C:\Setup\data.pkg        decodes every file, writes nothing
    pkgtool extract C:\Setup\data.pkg C:\Temp\unpacked

Names
-----

File names and the texts of Tolvane.ini are stored as bytes in a code page,
and Tolvane.exe reads them in the code page of the user's Windows. pkgtool.exe
stores them in the code page of this Windows (1251 on a Russian system). For
users with another code page, give theirs with --codepage (for example
--codepage 1251): the names are converted, and a character that code page
lacks is refused.

More
----

    pkgtool help              the commands
    pkgtool help create       the options of one command
    pkgtool --version

Exit status 0 means success, 1 failure, 64 a mistake on the command line.
EOF

echo "dist: $setup/ ($(cd "$setup" && ls | tr '\n' ' '))"
echo "dist: $out/Brevado-setup.zip"
echo "dist: $tools/ (pkgtool.exe README.txt)"
