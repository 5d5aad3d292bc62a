#!/usr/bin/env bash
# pkgtool create, then pkgtool extract, over real files of this machine and
# generated audio, in every option set; each run must give back the tree
# byte for byte with no message. Then the refusals: a clear message, a
# non-zero status and no archive.
set -u
pkgtool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
p="$work/src/payload"
mkdir -p "$p/docs" "$p/bin" "$p/audio" "$p/empty-folder" "$p/deep/a1/b22/c333/d4444/e55555/f666666/g7777777"
# Real files: plain text from /usr/share/doc, programs from /usr/bin.
n=0
find /usr/share/doc -type f ! -name '*.gz' -size +2k -size -100k 2>/dev/null | sort | head -6 |
  while read -r f; do n=$((n + 1)); cp "$f" "$p/docs/doc$n.txt"; done
find /usr/bin -type f -size +100k -size -1000k 2>/dev/null | sort | head -3 |
  while read -r f; do cp "$f" "$p/bin/"; done
: > "$p/empty.txt"
printf 'x' > "$p/one.txt"
head -c 300000 /dev/urandom > "$p/random.bin"
yes 'the same line again and again' | head -c 1500000 > "$p/repeats.txt"
echo leaf > "$p/deep/a1/b22/c333/d4444/e55555/f666666/g7777777/leaf.txt"
# Russian names: stored in code page 1251, given back in UTF-8 by extract.
mkdir -p "$p/Документы"
echo 'отчёт' > "$p/Документы/Отчёт за год.txt"
if command -v sox >/dev/null; then
  sox -n -r 22050 -c 1 -b 8 "$p/audio/mono8.wav" synth 3 sine 440 2>/dev/null
  sox -n -r 22050 -c 2 -b 16 "$p/audio/stereo16.wav" synth 3 sine 440 sine 660 2>/dev/null
  sox -n -r 22050 -c 4 -b 8 "$p/audio/quad8.wav" synth 3 sine 300 sine 400 sine 500 sine 600 2>/dev/null
fi
printf 'MZ' > "$work/stub.exe"
head -c 5000 /dev/zero >> "$work/stub.exe"
printf 'MZ%026dRSFX' 0 > "$work/oldstub.exe"
head -c 3000 /dev/zero >> "$work/oldstub.exe"

run() { # archive-name options...
  local name=$1; shift
  local dir="$work/case"
  rm -rf "$dir"; mkdir -p "$dir/out"
  if ! (cd "$work/src" && "$pkgtool" create "$@" "$dir/$name" payload) 2>"$dir/create.err"; then
    echo "FAIL create $* : $(cat "$dir/create.err")"; fail=1; return
  fi
  (cd "$dir" && "$pkgtool" extract "$name" out) >/dev/null 2>"$dir/extract.err"
  if [ -s "$dir/extract.err" ]; then echo "FAIL extract $*: $(cat "$dir/extract.err")"; fail=1; return; fi
  if ! diff -r "$p" "$dir/out/payload" >/dev/null; then echo "FAIL differs: $*"; fail=1; return; fi
  echo "ok   $name $* ($(ls "$dir" | grep -c -v -e out -e '\.err$') file(s))"
}

run data.pkg
run data.pkg --level 1
run data.pkg --level 5
run data.pkg --solid --level 2
run data.pkg --method store
run data.pkg --multimedia on
run data.pkg --multimedia off --solid
run data.pkg --volume-size 300k
run data1.pkg --numbered-volumes --volume-size 250k --solid
run setup.exe --sfx "$work/stub.exe" --volume-size 400k
run data.pkg --method 1.5
run data.pkg --method 1.5 --solid --level 4
run data.pkg --old-layout
run old.pkg --old-layout --solid --volume-size 200k
run old.exe --old-layout --sfx "$work/oldstub.exe"

refuse() { # expected-text archive-name path options...
  local want=$1 name=$2 path=$3; shift 3
  local dir="$work/refuse"
  rm -rf "$dir"; mkdir -p "$dir"
  (cd "$work/src" && "$pkgtool" create "$@" "$dir/$name" "$path") 2>"$dir/err.txt"
  local status=$?
  if [ $status = 0 ] || ! grep -q -- "$want" "$dir/err.txt" || [ -n "$(ls "$dir" | grep -v err.txt)" ]; then
    echo "FAIL refuse $*: status $status, $(cat "$dir/err.txt")"; fail=1; return
  fi
  echo "ok   refused $* ($(head -1 "$dir/err.txt"))"
}
refuse "digit before its last" data.pkg payload --numbered-volumes --volume-size 100k
refuse "52 53 46 58" old.exe payload --old-layout --sfx "$work/stub.exe"
refuse "level must be" data.pkg payload --level 7
refuse "cannot read $work/no-such-file" data.pkg "$work/no-such-file"

# Names Windows cannot create, and a name code page 1251 cannot hold.
for bad in aux.c nul.txt Com1.txt 'a?b' 'ends.' 'ends ' '日本.txt'; do
  rm -rf "$work/bad"; mkdir -p "$work/bad/sub"; echo x > "$work/bad/sub/$bad"
  refuse "cannot add $work/bad/sub/$bad" data.pkg "$work/bad"
done
rm -rf "$work/bad"; mkdir -p "$work/bad"; echo x > "$work/bad/"$'\xff'.txt
LC_ALL=C refuse "cannot add $work/bad/"$'\xff'".txt: its name is not UTF-8" data.pkg "$work/bad"
rm -rf "$work/bad"; mkdir -p "$work/bad/lpt1"; echo x > "$work/bad/lpt1/a.txt"
refuse 'folder name "lpt1" is a device name' data.pkg "$work/bad"

# The stored bytes of a Russian name: code page 1251 by default, or the one
# --codepage names; never the UTF-8 of this side.
names() { # archive text-to-find: succeeds when the archive holds those bytes
  LC_ALL=C grep -q -a -F "$2" "$1"
}
dir="$work/names"; rm -rf "$dir"; mkdir -p "$dir/Игра"; echo x > "$dir/Игра/Правила.txt"
(cd "$dir" && "$pkgtool" create --method store cp1251.pkg Игра && "$pkgtool" create --codepage 866 --method store cp866.pkg Игра)
if names "$dir/cp1251.pkg" "$(printf '\310\343\360\340\\\317\360\340\342\350\353\340.txt')" &&
   ! names "$dir/cp1251.pkg" "Игра" &&
   names "$dir/cp866.pkg" "$(printf '\210\243\340\240\\\217\340\240\242\250\253\240.txt')"; then
  echo "ok   Russian names stored in the code page"
else
  echo "FAIL Russian names are not stored in the code page"; fail=1
fi

# An archive written into the folder it packs: the next run leaves the
# earlier archive out, with a warning, and packs everything else.
dir="$work/self"; rm -rf "$dir"; mkdir -p "$dir/game/sub"
echo a > "$dir/game/a.txt"; echo b > "$dir/game/sub/b.txt"
for run in 1 2; do
  (cd "$dir" && "$pkgtool" create game/data.pkg game) 2>"$dir/err$run.txt" || { echo "FAIL self run $run"; fail=1; }
done
rm -rf "$dir/out"; (cd "$dir" && "$pkgtool" extract game/data.pkg out) >/dev/null 2>&1
if [ ! -s "$dir/err1.txt" ] && grep -q "warning: skipping game/data.pkg" "$dir/err2.txt" &&
   [ "$(cd "$dir/out" && find . | sort | tr '\n' ' ')" = ". ./game ./game/a.txt ./game/sub ./game/sub/b.txt " ]; then
  echo "ok   the archive is not packed into itself ($(cat "$dir/err2.txt"))"
else
  echo "FAIL the archive packed into itself: $(cat "$dir/err1.txt" "$dir/err2.txt"); $(cd "$dir/out" && find .)"; fail=1
fi
exit $fail
