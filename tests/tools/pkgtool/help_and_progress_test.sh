#!/usr/bin/env bash
# pkgtool as a command: help and --version on standard output with status 0,
# a usage error with the command's usage on standard error and status 64;
# progress bars only on a terminal (a pipe gets plain lines, or nothing); the
# summary line of create.
# usage: help_and_progress_test.sh PKGTOOL VERSION
set -u
pkgtool=$(realpath "$1")
version=$2
work=$(mktemp -d /tmp/pkgtool-help-$$-XXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run ARGS...: status in $status, standard output in $work/out, error in $work/err.
run() { "$pkgtool" "$@" >"$work/out" 2>"$work/err"; status=$?; }
first_line() { head -n 1 "$1"; }

# Help: standard output, status 0, nothing on standard error.
commands="extract list test create settings"
for args in --help -h help; do
    run $args
    [ "$status" = 0 ] || fail "$args: status $status"
    [ -s "$work/err" ] && fail "$args: wrote to standard error: $(cat "$work/err")"
    [ "$(first_line "$work/out")" = "usage: pkgtool COMMAND [options] ..." ] ||
        fail "$args: begins with '$(first_line "$work/out")'"
done
run help
general=$(cat "$work/out")
for c in $commands; do
    run help "$c"
    [ "$status" = 0 ] || fail "help $c: status $status"
    case "$(first_line "$work/out")" in "usage: pkgtool $c "*) ;; *) fail "help $c: $(first_line "$work/out")" ;; esac
    cp "$work/out" "$work/help-$c"
    # The same text from --help, wherever it stands among the options.
    for form in "$c --help" "$c -h" "$c --codepage 1251 --help" "--help $c"; do
        run $form
        [ "$status" = 0 ] && cmp -s "$work/out" "$work/help-$c" && [ ! -s "$work/err" ] ||
            fail "pkgtool $form: status $status, not the usage of help $c"
    done
done

run --version
[ "$status" = 0 ] && [ "$(cat "$work/out")" = "pkgtool $version" ] ||
    fail "--version: status $status, '$(cat "$work/out")' (want 'pkgtool $version')"

# Usage errors: status 64, the usage on standard error, nothing on standard output.
while read -r usage args; do
    run $args
    [ "$status" = 64 ] || fail "'$args': status $status, want 64"
    [ -s "$work/out" ] && fail "'$args': wrote to standard output"
    if [ "$usage" = general ]; then
        grep -qF "$general" "$work/err" || fail "'$args': not the general usage: $(cat "$work/err")"
    else
        tail -n "$(wc -l <"$work/help-$usage")" "$work/err" | cmp -s - "$work/help-$usage" ||
            fail "'$args': not the usage of $usage: $(cat "$work/err")"
    fi
done <<'CASES'
general
general nosuchcommand
general help nosuchcommand
general help list extract
extract extract
extract extract only.pkg
extract extract --bogus a.pkg dest
list    list
list    list a.pkg b.pkg
list    list --jsn a.pkg
test    test
test    test --bogus
create  create
create  create only.pkg
create  create --bogus a.pkg b
settings settings
CASES

# After "--" an argument is a name, even --help.
run create "$work/dash.pkg" -- --help
[ "$status" = 1 ] && grep -q -- "--help" "$work/err" ||
    fail "create ... -- --help: status $status (want 1, the file --help is missing): $(cat "$work/err")"

# create: no bar on a pipe; one summary line on standard output; --quiet: nothing.
mkdir -p "$work/src/sub"
head -c 300000 /dev/urandom >"$work/src/noise.bin"
seq 1 50000 >"$work/src/sub/count.txt"
: >"$work/src/empty"
(cd "$work" && "$pkgtool" create pipe.pkg src) >"$work/out" 2>"$work/err"
grep -q $'\r' "$work/err" "$work/out" && fail "create on a pipe drew a bar"
[ -s "$work/err" ] && fail "create on a pipe wrote to standard error: $(cat "$work/err")"
in=$(( $(stat -c %s "$work/src/noise.bin") + $(stat -c %s "$work/src/sub/count.txt") ))
out=$(stat -c %s "$work/pipe.pkg")
# src, noise.bin, sub, sub/count.txt, empty
want="^pipe\.pkg: 5 entries, $in bytes -> $out bytes \([0-9]+\.[0-9]%\), [0-9]+\.[0-9]{2} s$"
[ "$(wc -l <"$work/out")" = 1 ] && grep -Eq "$want" "$work/out" || fail "summary: '$(cat "$work/out")'"
ratio=$(sed -E 's/.*\(([0-9.]+)%\).*/\1/' "$work/out")
[ "$(awk -v a="$out" -v b="$in" 'BEGIN { printf "%.1f", 100 * a / b }')" = "$ratio" ] ||
    fail "summary ratio $ratio% for $out of $in bytes"
(cd "$work" && "$pkgtool" create --volume-size 100k vol.pkg src) >"$work/out" 2>&1
vols=$(ls "$work"/vol.p* | wc -l)
grep -Eq "^vol\.pkg and $((vols - 1)) more volumes: 5 entries, $in bytes -> " "$work/out" ||
    fail "summary of $vols volumes: '$(cat "$work/out")'"
(cd "$work" && "$pkgtool" create --quiet quiet.pkg src) >"$work/out" 2>"$work/err"
[ -s "$work/out" ] || [ -s "$work/err" ] && fail "create --quiet printed: $(cat "$work/out" "$work/err")"

# extract --progress on a pipe: one plain line per file entry, no bar.
"$pkgtool" extract --progress "$work/pipe.pkg" "$work/x" >"$work/out" 2>"$work/err"
[ $? = 0 ] || fail "extract --progress: $(cat "$work/err")"
grep -q $'\r' "$work/out" && fail "extract --progress on a pipe drew a bar"
# The entries in package order, whatever order the folder gave.
"$pkgtool" list --json "$work/pipe.pkg" |
    python3 -c 'import json, sys; [print(e["name"]) for e in map(json.loads, sys.stdin) if not e["folder"]]' |
    sed "s|^|Копируется $work/x\\\\|" >"$work/want"
cmp -s "$work/out" "$work/want" || fail "extract --progress lines: $(cat "$work/out")"

# On a terminal (a pseudo-terminal from script(1)): the bars, then the summary.
if command -v script >/dev/null; then
    script -qec "cd '$work' && '$pkgtool' create tty.pkg src" /dev/null >"$work/tty" 2>&1
    grep -q $'\r\[#' "$work/tty" && grep -q '100%' "$work/tty" || fail "create on a terminal drew no bar"
    tr '\r' '\n' <"$work/tty" | grep -Eq '^tty\.pkg: 5 entries' || fail "create on a terminal: no summary"
    script -qec "'$pkgtool' extract --progress '$work/pipe.pkg' '$work/y'" /dev/null >"$work/tty" 2>&1
    # The line is cut at its left to fit the terminal.
    grep -q $'\r'".*noise.bin \[#*\] 100%" "$work/tty" || fail "extract on a terminal drew no bar"
fi

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
