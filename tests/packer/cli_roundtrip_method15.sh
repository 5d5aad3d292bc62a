#!/usr/bin/env bash
# Method 1.5 packages made by `pkgtool create` and unpacked by `pkgtool
# extract` must give back every file byte for byte: both layouts, solid and
# not, every level, volumes (one entry over three of them) and empty, tiny,
# repetitive, random and real files, over 1 MiB among them.
set -euo pipefail
pkgtool="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Generating the inputs closes pipes early on purpose.
set +o pipefail
src="$work/src"
mkdir -p "$src/sub/deeper/still deeper"
: > "$src/empty"
printf 'x' > "$src/one"
head -c 300000 /dev/zero > "$src/zeros"
head -c 50000 /dev/urandom > "$src/sub/random"
yes 'abcabcabd' | head -c 200000 > "$src/sub/repeat.txt"
find /usr/share/doc -type f ! -name '*.gz' -size +4k 2>/dev/null | sort | head -40 | xargs cat 2>/dev/null \
    | head -c 1300000 > "$src/sub/deeper/docs.txt"
bin="$(ls -S /usr/bin | head -40 | tail -1)"
head -c 1200000 "/usr/bin/$bin" > "$src/sub/deeper/still deeper/program"
printf 'tail' > "$src/sub/deeper/still deeper/last"
set -o pipefail

fail=0
run() {
    local name="$1"; shift
    local dir="$work/$name"
    mkdir -p "$dir/out"
    if ! "$pkgtool" create --method 1.5 "$@" "$dir/data.pkg" "$src" > "$dir/create.log" 2>&1; then
        echo "FAIL $name: create"; cat "$dir/create.log"; fail=1; return
    fi
    if ! (cd "$dir" && "$pkgtool" extract data.pkg out/ > extract.log 2>&1); then
        echo "FAIL $name: extract"; cat "$dir/extract.log"; fail=1; return
    fi
    if [ -s "$dir/extract.log" ]; then
        echo "FAIL $name: messages"; cat "$dir/extract.log"; fail=1; return
    fi
    if ! diff -r "$src" "$dir/out/src" > "$dir/diff.log"; then
        echo "FAIL $name: contents"; head "$dir/diff.log"; fail=1; return
    fi
    echo "ok   $name"
}

for level in 1 3 5; do
    run "level$level" --level "$level"
    run "solid$level" --level "$level" --solid
done
run old --old-layout
run old-solid --old-layout --solid
# Volumes of 150 KiB: each of the two large entries spans three or more.
run volumes --volume-size 150k
run volumes-solid --volume-size 150k --solid
run old-volumes --old-layout --volume-size 150k --solid
# Only the last file of a solid set: everything before it is decoded without
# being written, and the stream must still arrive in step.
masked="$work/solid3"
mkdir -p "$masked/only"
if (cd "$masked" && "$pkgtool" extract --mask 'src\sub\deeper\still deeper\last' data.pkg only/ > mask.log 2>&1) &&
   cmp -s "$src/sub/deeper/still deeper/last" "$masked/only/src/sub/deeper/still deeper/last" &&
   [ "$(find "$masked/only" -type f | wc -l)" -eq 1 ]; then
    echo "ok   solid set, one file by mask"
else
    echo "FAIL solid set, one file by mask"; cat "$masked/mask.log"; find "$masked/only"; fail=1
fi
exit $fail
