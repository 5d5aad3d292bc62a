#!/usr/bin/env bash
# Measures pkgtool side by side with gzip, xz, zstd, tar, zlib and libdeflate
# in one run, on inputs made here from files every Debian machine has, and
# prints the report in Markdown (also written to BUILD/bench-report.md, ready
# to be bench/RESULTS.md):
#   bash scripts/bench.sh build/native
# The inputs are made once per build folder (BUILD/bench-corpus) and are the
# same on every run: sorted file lists, fixed sizes, fixed random seeds.
set -euo pipefail
export LC_ALL=C
build=$(realpath "${1:-build/native}")
src=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/bin"
corpus="$build/bench-corpus"
report="$build/bench-report.md"
# What is measured is built from the tree as it is (a no-op after make native).
[ -f "$build/CMakeCache.txt" ] || { echo "bench: $build is not a build folder" >&2; exit 1; }
cmake --build "$build" --target pkgtool decode_compare >/dev/null ||
  { echo "bench: cannot build pkgtool and decode_compare in $build" >&2; exit 1; }
for tool in gzip xz zstd tar sox /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

# ---- inputs ----
# Bump when the recipe below changes, so that an older corpus is made anew.
recipe=2
if [ "$(cat "$corpus/recipe" 2>/dev/null)" != "$recipe" ]; then
  rm -rf "$corpus"
  mkdir -p "$corpus"
  made=$(mktemp -d "$corpus/.making.XXXXXX")
  # Text: the word list, and man pages as plain roff source.
  cp /usr/share/dict/words "$made/words.txt"
  find /usr/share/man/man1 -maxdepth 1 -type f -name '*.gz' | sort |
    xargs zcat 2>/dev/null | head -c 6000000 > "$made/man.txt" || true
  # Shared libraries of at most 1 MiB each, in name order.
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size -1025k | sort |
    xargs cat 2>/dev/null | head -c 8000000 > "$made/libs.bin" || true
  # Audio, 16-bit stereo at 44.1 kHz, 30 seconds; -R seeds sox's noise alike on every run.
  sox -R -n -r 44100 -c 2 -b 16 "$made/sines.wav" synth 30 sine 440 sine 554 vol 0.5
  sox -R -n -r 44100 -c 2 -b 16 "$made/pink.wav" synth 30 pinknoise vol 0.05
  sox -R -m "$made/sines.wav" "$made/pink.wav" "$made/tones.wav"
  # Speech: espeak-ng reading the GPL's preamble, resampled to the same format,
  # with faint noise of its own in each channel.
  if command -v espeak-ng >/dev/null; then
    head -c 1500 /usr/share/common-licenses/GPL-3 | espeak-ng -s 160 -w "$made/voice.wav"
    sox -R "$made/voice.wav" -r 44100 -c 2 -b 16 "$made/voice2.wav" trim 0 30
    sox -R -n -r 44100 -c 2 -b 16 "$made/room.wav" synth 30 pinknoise vol 0.004
    sox -R -m "$made/voice2.wav" "$made/room.wav" "$made/speech.wav" trim 0 30
  fi
  rm -f "$made"/{sines,pink,voice,voice2,room}.wav
  # A photograph-like picture (a seeded plasma fractal, softened) as a 24-bit BMP.
  convert=/usr/bin/convert
  [ -x /usr/bin/convert-im6.q16 ] && convert=/usr/bin/convert-im6.q16
  "$convert" -seed 1 -size 1280x960 plasma:fractal -blur 0x1 "BMP3:$made/photo.bmp"
  # A folder tree: the first 8,000 regular files of /usr/include in name order,
  # less names Windows cannot create.
  (cd /usr/include && find . -type f -printf '%P\n' | sort |
     grep -viE '(^|/)(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.[^/]*)?$|[<>:"|?*\\]|[. ]$|[. ]/' |
     head -8000 > "$made/tree.list"
   tar -cf - --no-recursion -T "$made/tree.list") | (mkdir "$made/tree" && tar -xf - -C "$made/tree")
  # 10,000 files of 512 bytes: the man page text cut in pieces.
  mkdir "$made/small"
  head -c 5120000 "$made/man.txt" | (cd "$made/small" && split -b 512 -a 4 -d - f)
  mv "$made"/* "$corpus"/
  rmdir "$made"
  echo "$recipe" > "$corpus/recipe"
fi
inputs=(words.txt man.txt libs.bin tones.wav)
[ -s "$corpus/speech.wav" ] && inputs+=(speech.wav)
inputs+=(photo.bmp)
# BENCH_ONLY="compression decoding builder extraction memory" picks sections.
want() { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" $1 "* ]]; }
sampled() { case "$1" in *.wav | *.bmp) return 0 ;; *) return 1 ;; esac; }

work=$(mktemp -d "$build/bench-work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- timing ----
# Seconds of the fastest of up to nine runs of a command (its output
# discarded): no more once five add up to 2 s, or any number to 6 s. Each run
# is a new process, and on a shared virtual machine one process can run at
# two thirds of the next one's speed for its whole life, so short commands
# get several.
fastest() {
  local best="" total=0 t0 t1 runs=0
  for _ in 1 2 3 4 5 6 7 8 9; do
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
    t1=$EPOCHREALTIME
    read -r best total < <(awk -v a="$t0" -v b="$t1" -v best="$best" -v total="$total" \
      'BEGIN { d = b - a; if (best == "" || d < best) best = d; printf "%.6f %.6f\n", best, total + d }')
    runs=$((runs + 1))
    awk -v t="$total" -v n="$runs" 'BEGIN { exit !(t >= 6 || (n >= 5 && t >= 2)) }' && break
  done
  echo "$best"
}
# Seconds of the fastest of seven runs of each of two commands that unpack into
# a folder, alternating, each into a new empty folder after a sync: "A B".
fastest_pair() { # DEST "CMD A" "CMD B"
  local dest=$1 a=$2 b=$3 ba="" bb="" t0 t1
  for _ in 1 2 3 4 5 6 7; do
    for which in a b; do
      rm -rf "$dest"; mkdir "$dest"; sync
      t0=$EPOCHREALTIME
      if [ $which = a ]; then eval "$a"; else eval "$b"; fi >/dev/null 2>&1 ||
        { echo "bench: failed: ${!which}" >&2; exit 1; }
      t1=$EPOCHREALTIME
      if [ $which = a ]; then ba=$(min "$ba" "$t0" "$t1"); else bb=$(min "$bb" "$t0" "$t1"); fi
    done
  done
  rm -rf "$dest"
  echo "$ba $bb"
}
min() { awk -v m="$1" -v a="$2" -v b="$3" 'BEGIN { d = b - a; if (m == "" || d < m) m = d; printf "%.6f", m }'; }
# Peak resident set of a command in KiB.
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

div() { awk -v a="$1" -v b="$2" -v f="${3:-%.3f}" 'BEGIN { printf f, a / b }'; }
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
size() { stat -c %s "$1"; }
thousands() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }
# Figures for the summary (BUILD/bench-summary.md), key TAB value.
keep() { printf '%s\t%s\n' "$1" "$2" >> "$work/figures"; }
# A line of the summary's list, in the order of the report.
say() { echo "$*" >> "$work/summary-lines"; }
version() { dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -1 || echo "?"; }

pkg() { "$bin/pkgtool" create --quiet "$@"; }
gz() { gzip "-$1" -c "$2" > "$work/out"; }
xz6() { xz -6 -T1 -c "$1" > "$work/out"; }
zstd19() { zstd -19 -T1 --zstd=wlog=20 -q -c "$1" > "$work/out"; }

commit=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo "?")
git -C "$src" diff --quiet HEAD 2>/dev/null || commit="$commit with local changes"

{
echo "# Benchmark results"
echo
when="$(date -u '+%Y-%m-%d %H:%M') UTC"
machine="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
keep when "$when"
keep machine "$machine"
echo "One run of \`make bench\` (\`bash scripts/bench.sh\`), $when, pkgtool at commit $commit."
echo
echo "- Machine: $machine, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
     "Linux $(uname -r); load average $(cut -d' ' -f1 /proc/loadavg) at the start" \
     "(a shared virtual machine: single figures vary by some 10 %)."
echo "- Contenders, all in the same run: gzip $(version gzip), xz-utils $(version xz-utils)" \
     "(\`xz -6 -T1\`), zstd $(version zstd) (\`zstd -19 -T1 --zstd=wlog=20\`: a 1 MiB window," \
     "as pkgtool's), GNU tar $(version tar), zlib $(version zlib1g), libdeflate $(version libdeflate0)."
echo "- Times are wall-clock, the fastest of five to nine runs, fewer only when they take 6 s (seven, alternating, for extraction);" \
     "MB/s are 10^6 bytes of input (compression) or of unpacked output (decoding) per second."
echo
echo "## Inputs"
echo
echo "Made by the script from this machine's files; none of them was used to tune pkgtool."
echo
echo "| input | bytes | what |"
echo "|---|---:|---|"
describe() {
  case "$1" in
    words.txt) echo "the word list /usr/share/dict/words (wamerican)" ;;
    man.txt) echo "man pages as roff source: zcat of /usr/share/man/man1/*.gz in name order, cut" ;;
    libs.bin) echo "shared libraries of /usr/lib/x86_64-linux-gnu (files up to 1 MiB, in name order), cut" ;;
    tones.wav) echo "16-bit stereo PCM, 44.1 kHz, 30 s: two sine tones and pink noise (sox)" ;;
    speech.wav) echo "16-bit stereo PCM, 44.1 kHz, 30 s: espeak-ng reading the GPL-3 preamble, faint noise (sox)" ;;
    photo.bmp) echo "1280 × 960 24-bit BMP, a photograph-like plasma fractal (ImageMagick, seed 1)" ;;
  esac
}
for f in "${inputs[@]}"; do
  echo "| $f | $(thousands "$(size "$corpus/$f")") | $(describe "$f") |"
done
tree_files=$(find "$corpus/tree" -type f | wc -l)
tree_folders=$(find "$corpus/tree" -mindepth 1 -type d | wc -l)
tree_bytes=$(find "$corpus/tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "| tree/ | $(thousands "$tree_bytes") | $(thousands "$tree_files") files in $tree_folders folders: the first 8,000 regular files of /usr/include |"
echo "| small/ | $(thousands 5120000) | 10,000 files of 512 bytes, the man page text cut in pieces |"
echo

# ---- compression ----
if want compression; then
echo "## Compression"
echo
echo "Size as a share of the input (pkgtool: the whole package, headers included), then speed in"
echo "MB/s of input. pkgtool makes a package of the one file, method 2.0, \`--multimedia auto\`."
echo "The last column is the time of pkgtool's default level 3 against \`gzip -6\`'s."
echo
echo "| input | L1 | L3 | L5 | gzip -6 | gzip -9 | xz -6 | zstd -19 | L1 MB/s | L3 MB/s | L5 MB/s | gzip -6 MB/s | gzip -9 MB/s | xz -6 MB/s | zstd -19 MB/s | L3 time / gzip -6 |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for f in "${inputs[@]}"; do
  in="$corpus/$f"
  bytes=$(size "$in")
  row="| $f"
  speeds=""
  declare -A t=()
  for level in 1 3 5; do
    t[L$level]=$(fastest pkg --level "$level" "$work/L$level.pkg" "$in")
    row+=" | $(div "$(size "$work/L$level.pkg")" "$bytes")"
    speeds+=" | $(mbps "$bytes" "${t[L$level]}")"
  done
  for c in "gzip -6:gz 6" "gzip -9:gz 9" "xz -6:xz6" "zstd -19:zstd19"; do
    name=${c%%:*}
    read -r -a cmd <<< "${c#*:}"
    t[$name]=$(fastest "${cmd[@]}" "$in")
    "${cmd[@]}" "$in"
    row+=" | $(div "$(size "$work/out")" "$bytes")"
    speeds+=" | $(mbps "$bytes" "${t[$name]}")"
    keep "size $name $f" "$(size "$work/out")"
  done
  keep "size L3 $f" "$(size "$work/L3.pkg")"
  keep "time L3/gzip -6 $f" "$(div "${t[L3]}" "${t[gzip -6]}" %.2f)"
  echo "$row$speeds | $(div "${t[L3]}" "${t[gzip -6]}" %.2f) |"
  if sampled "$f"; then
    for m in on off; do pkg --multimedia $m "$work/mm-$m-$f.pkg" "$in"; done
    cp "$work/L3.pkg" "$work/mm-auto-$f.pkg"
  fi
  unset t
done
echo
echo "Multimedia coding of sampled data, level 3: size as a share of the input."
echo
echo "| input | auto | on | off |"
echo "|---|---:|---:|---:|"
for f in "${inputs[@]}"; do
  sampled "$f" || continue
  bytes=$(size "$corpus/$f")
  echo "| $f | $(div "$(size "$work/mm-auto-$f.pkg")" "$bytes") | $(div "$(size "$work/mm-on-$f.pkg")" "$bytes") | $(div "$(size "$work/mm-off-$f.pkg")" "$bytes") |"
  say "- Multimedia coding (auto) packs $f to $(div "$(size "$work/mm-auto-$f.pkg")" "$bytes") of its size, against $(div "$(size "$work/mm-off-$f.pkg")" "$bytes") with it off."
done
echo

fi
# ---- decoding ----
if want decoding; then
echo "## Decoding"
echo
echo "Unpacked MB/s in memory (no files), every decoder into a buffer, in one harness"
echo "(\`decode_compare\`, bench/extract). The installer's decoders run on pkgtool's level-3"
echo "packages of the input: method 2.0 with \`--multimedia off\`, multimedia with \`--multimedia on\`"
echo "(sampled inputs only), method 1.5. zlib's \`inflate\` and libdeflate decode the zlib level-6"
echo "stream of the same input. In the harness the decoders take turns, one decode each per round"
echo "(at least three rounds), so that a change in the machine's speed meets them alike; each figure"
echo "is the fastest decode of five runs of the harness. The ratios are method 2.0's speed against"
echo "theirs."
echo
echo "| input | 2.0 / libdeflate | 2.0 / inflate | method 2.0 | multimedia | method 1.5 | zlib inflate | libdeflate |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for f in "${inputs[@]}"; do
  in="$corpus/$f"
  mkdir -p "$work/dec"
  pkg --multimedia off "$work/dec/20.pkg" "$in"
  pkg --method 1.5 "$work/dec/15.pkg" "$in"
  args=("m20=$work/dec/20.pkg" "m15=$work/dec/15.pkg")
  if sampled "$f"; then
    pkg --multimedia on "$work/dec/mm.pkg" "$in"
    args+=("mm=$work/dec/mm.pkg")
  fi
  # The fastest of five processes: one process can run a decoder's loop at two
  # thirds of the speed of the next for its whole life, depending on where the
  # address randomisation puts it (the multimedia decoder on tones.wav: 140-158
  # or 205-225 MB/s, three processes in eight the former, and always the
  # latter with the randomisation off); of three processes all may be slow.
  declare -A s=([mm]="—")
  for round in 1 2 3 4 5; do
    while IFS=$'\t' read -r label v; do
      if [ -z "${s[$label]:-}" ] || [ "${s[$label]}" = "—" ] ||
         awk -v a="$v" -v b="${s[$label]}" 'BEGIN { exit !(a > b) }'; then s[$label]=$v; fi
    done < <("$bin/decode_compare" "$in" "${args[@]}")
  done
  echo "| $f | $(div "${s[m20]}" "${s[libdeflate]}" %.2f) | $(div "${s[m20]}" "${s[zlib-inflate]}" %.2f) | ${s[m20]} | ${s[mm]} | ${s[m15]} | ${s[zlib-inflate]} | ${s[libdeflate]} |"
  keep "decode/inflate $f" "$(div "${s[m20]}" "${s[zlib-inflate]}" %.2f)"
  keep "decode/libdeflate $f" "$(div "${s[m20]}" "${s[libdeflate]}" %.2f)"
  keep "decode15/inflate $f" "$(div "${s[m15]}" "${s[zlib-inflate]}" %.2f)"
  if sampled "$f"; then
    say "- Multimedia decoding of $f: $(awk -v m="${s[mm]}" 'BEGIN { printf "%.0f", m * 1e6 / 1048576 }') MiB/s."
  fi
  unset s
  rm -rf "$work/dec"
done
echo

fi
# ---- the builder per entry ----
if want builder; then
echo "## The builder's cost per entry"
echo
echo "small/ (10,000 files of 512 bytes) packed whole; µs per entry of wall-clock time."
echo
echo "| command | µs per entry | against tar \\| gzip -6 | output bytes |"
echo "|---|---:|---:|---:|"
tgz_small() { tar -cf - -C "$corpus" small | gzip -6 > "$work/small.tgz"; }
tar_small() { tar -cf "$work/small.tar" -C "$corpus" small; }
t_tgz=$(fastest tgz_small)
t_pkg=$(fastest pkg "$work/small.pkg" "$corpus/small")
t_solid=$(fastest pkg --solid "$work/small-solid.pkg" "$corpus/small")
t_tar=$(fastest tar_small)
for r in "pkgtool create:$t_pkg:small.pkg" "pkgtool create --solid:$t_solid:small-solid.pkg" \
         "tar cf - \\| gzip -6:$t_tgz:small.tgz" "tar cf (no compression):$t_tar:small.tar"; do
  IFS=: read -r name secs out <<< "$r"
  echo "| \`$name\` | $(div "$secs" 0.01 %.1f) | $(div "$secs" "$t_tgz" %.2f) | $(thousands "$(size "$work/$out")") |"
done
say "- \`pkgtool create\` of 10,000 files of 512 bytes: $(div "$t_pkg" 0.01 %.0f) µs per entry, against $(div "$t_tgz" 0.01 %.0f) for \`tar cf - | gzip -6\` ($(div "$t_pkg" "$t_tgz" %.2f) times as long)."
echo

fi
# ---- extraction ----
if want extraction; then
echo "## Extraction"
echo
echo "Unpacking into a new empty folder on the same disk, after a sync; pkgtool's packages are"
echo "not solid. Goal: pkgtool at most 1.2 times tar's time. \`tar -xzf\` runs gzip in a second"
echo "process beside tar."
echo
echo "| input | package | pkgtool extract s | tar | tar s | pkgtool / tar |"
echo "|---|---|---:|---|---:|---:|"
pkg --method store "$work/tree-store.pkg" "$corpus/tree/."
pkg "$work/tree.pkg" "$corpus/tree/."
tar -cf "$work/tree.tar" -C "$corpus/tree" .
tar -cf - -C "$corpus/tree" . | gzip -6 > "$work/tree.tgz"
pkg "$work/small.pkg" "$corpus/small"
tar -cf - -C "$corpus" small | gzip -6 > "$work/small.tgz"
tar -cf "$work/small.tar" -C "$corpus" small
extract_row() { # INPUT PACKAGE-LABEL PACKAGE TAR-OPTIONS TAR-ARCHIVE
  local times a b
  times=$(fastest_pair "$work/dest" "'$bin/pkgtool' extract '$work/$3' '$work/dest'" "tar $4 '$work/$5' -C '$work/dest'")
  read -r a b <<< "$times"
  echo "| $1 | $2 | $(printf %.3f "$a") | \`tar $4\` | $(printf %.3f "$b") | $(div "$a" "$b" %.2f) |"
  say "- \`pkgtool extract\` of $1, $2: $(div "$a" "$b" %.2f) times as long as \`tar $4\`."
}
extract_row tree/ "stored (\`--method store\`)" tree-store.pkg -xf tree.tar
extract_row tree/ "method 2.0, level 3" tree.pkg -xzf tree.tgz
extract_row small/ "method 2.0, level 3" small.pkg -xzf small.tgz
extract_row small/ "method 2.0, level 3" small.pkg -xf small.tar
echo

fi
# ---- memory ----
if want memory; then
echo "## Peak memory"
echo
echo "Peak resident set (\`/usr/bin/time\`) of one run."
echo
echo "| command | input | peak resident set |"
echo "|---|---|---:|"
mem_row() { # LABEL INPUT-LABEL COMMAND...
  local label=$1 what=$2
  shift 2
  rm -rf "$work/dest"; mkdir "$work/dest"
  local kib
  kib=$(peak_kib "$@")
  echo "| \`$label\` | $what | $(thousands "$kib") KiB |"
  say "- Peak memory of \`$label\` ($what): $(thousands "$kib") KiB."
}
mem_row "pkgtool create" tree/ "$bin/pkgtool" create --quiet "$work/tree.pkg" "$corpus/tree/."
mem_row "pkgtool create --solid" tree/ "$bin/pkgtool" create --quiet --solid "$work/tree-solid.pkg" "$corpus/tree/."
mem_row "pkgtool create --level 5" libs.bin "$bin/pkgtool" create --quiet --level 5 "$work/m.pkg" "$corpus/libs.bin"
mem_row "pkgtool extract" "tree/, not solid" "$bin/pkgtool" extract "$work/tree.pkg" "$work/dest"
mem_row "pkgtool extract" "tree/, solid" "$bin/pkgtool" extract "$work/tree-solid.pkg" "$work/dest"
tar -cf - -C "$corpus/tree" . | gzip -6 > "$work/tree.tgz"
mem_row "tar -xzf" tree/ tar -xzf "$work/tree.tgz" -C "$work/dest"
rm -rf "$work/dest"
fi
} | tee "$report"

# ---- summary, for the README's benchmark section ----
declare -A F=()
while IFS=$'\t' read -r k v; do F[$k]=$v; done < "$work/figures"
ratio_of() { # KEY-A KEY-B: the ratio of two kept sizes, or a dash
  if [ -n "${F[$1]:-}" ] && [ -n "${F[$2]:-}" ]; then div "${F[$1]}" "${F[$2]}" %.2f; else echo "—"; fi
}
{
echo "Figures of one run of \`make bench\` (${F[when]}, ${F[machine]}, a shared virtual machine);"
echo "the inputs, every table and the contenders' versions are in [\`bench/RESULTS.md\`](bench/RESULTS.md)."
echo "Size and time ratios below 1, and speed ratios above 1, are in pkgtool's favour."
echo
if want compression || want decoding; then
  echo "| input | size at level 3 / gzip -9 | / xz -6 | / zstd -19 | time at level 3 / gzip -6 | method 2.0 decoding speed / inflate | / libdeflate | method 1.5 decoding speed / inflate |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for f in "${inputs[@]}"; do
    echo "| $f | $(ratio_of "size L3 $f" "size gzip -9 $f") | $(ratio_of "size L3 $f" "size xz -6 $f") |" \
         "$(ratio_of "size L3 $f" "size zstd -19 $f") | ${F[time L3/gzip -6 $f]:-—} |" \
         "${F[decode/inflate $f]:-—} | ${F[decode/libdeflate $f]:-—} | ${F[decode15/inflate $f]:-—} |"
  done
  echo
fi
if [ -s "$work/summary-lines" ]; then cat "$work/summary-lines"; fi
} > "$build/bench-summary.md"
echo
echo "(The README's summary of this run is in $build/bench-summary.md.)"
