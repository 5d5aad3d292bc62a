#!/usr/bin/env bash
# Builds every libFuzzer target of the fuzz build and runs each for a while
# (FUZZ_SECONDS, default 60), one after the other, each from its own seeds.
# Every target runs even when an earlier one found something; findings land in
# BUILD/findings/, and the script ends non-zero if there was any. Reproducers
# kept in fuzz/findings/TARGET-*.bin join that target's seeds.
#
#   scripts/fuzz.sh BUILD [TARGET...]     (default: every *_fuzz target)
set -euo pipefail
build=$(cd "$1" && pwd)
shift
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cmake --build "$build" --target help |
            sed -n 's/^\([a-z0-9_]*_fuzz\):.*/\1/p; s/^\.\.\. \([a-z0-9_]*_fuzz\)$/\1/p' | sort -u)
fi
[ -n "$targets" ] || { echo "no fuzz targets in $build"; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets

# The package files of the vectors, one seed each.
vector_files() {
  find "$root/tests/vectors" -type f \( -name '*.pkg' -o -name '*.exe' -o -name '*.p[0-9][0-9]' -o -name '*.r[0-9][0-9]' \)
}

# Fills the corpus folder of target $1 with its seeds; prints the -max_len
# that suits its inputs.
seed() {
  local t=$1 corpus=$2
  case $t in
    decode*_fuzz)
      vector_files | while read -r f; do
        cp "$f" "$corpus/$(basename "$(dirname "$f")")-$(basename "$f")"
      done
      echo 300000 ;;
    extract_fuzz)
      python3 "$root/fuzz/extract/make_seeds.py" "$root/tests/vectors" "$corpus"
      echo 300000 ;;
    settings_fuzz)
      cp "$root"/fuzz/settings/seeds/* "$corpus/"
      echo 4096 ;;
    create_fuzz)
      cp "$root"/fuzz/create/seeds/* "$corpus/"
      echo 32768 ;;
    *)
      echo "note: no seeds known for $t; it starts from nothing" >&2
      echo 65536 ;;
  esac
}

mkdir -p "$build/findings" "$build/logs"
summary=()
failed=0
for t in $targets; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  max_len=$(seed "$t" "$corpus")
  # Reproducers of earlier findings keep being tried.
  for f in "$root"/fuzz/findings/"$t"-*; do
    [ -f "$f" ] && cp "$f" "$corpus/"
  done
  log="$build/logs/$t.log"
  echo "== $t for $seconds s (log: $log)"
  status=0
  ( cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/bin/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "$corpus" ) \
      > "$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::' "$log" || true
  else
    # The report: from the sanitizer's or libFuzzer's first line on.
    sed -n '/^==[0-9]*==\|runtime error\|^[a-z_]*_fuzz: /,$p' "$log" | grep -v '^#' | head -n 60
  fi
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    summary+=("$t: ok, ${rate:-?} exec/s")
  else
    failed=1
    summary+=("$t: FINDING (status $status), ${rate:-?} exec/s; see $log")
  fi
done

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "reproducers: $build/findings/"
  exit 1
fi
