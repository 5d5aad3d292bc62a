#!/usr/bin/env python3
"""pkgtool list --json against pkgtool list: on every package vector both give
the same entries and parts, in the same order, with the same names (converted
by the same code page), sizes, method, flags, checksum, folder mark and
volume, the same messages and the same status.

usage: list_json_test.py PKGTOOL VECTORS_DIR
"""
import json
import pathlib
import subprocess
import sys

pkgtool, vectors = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2])
failures = []


def run(folder, *args):
    return subprocess.run([pkgtool, "list", *args], cwd=folder, capture_output=True)


def table_row(e):
    """The table's line for one JSON object: the name padded by bytes, as
    printf pads it."""
    method = "stored" if e["stored"] else "m%s/v%d" % (e["method"], e["unpack_version"])
    name = e["name"].encode().ljust(40)
    rest = " %12u %12u %-8s %6.4X %08X%s" % (e["unpacked_size"], e["packed_size"], method,
                                             e["flags"], e["checksum"],
                                             " folder" if e["folder"] else "")
    return name + rest.encode()


def compare(label, folder, archive, options):
    table = run(folder, *options, archive)
    lines = run(folder, "--json", *options, archive)
    if (lines.returncode, lines.stderr) != (table.returncode, table.stderr):
        failures.append(f"{label}: status or messages differ: {lines.returncode} {lines.stderr!r}, "
                        f"table {table.returncode} {table.stderr!r}")
        return
    try:
        entries = [json.loads(line) for line in lines.stdout.decode("utf-8").splitlines()]
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        failures.append(f"{label}: not JSON lines in UTF-8: {error}")
        return
    rows, volume = [], None
    for line in table.stdout.splitlines()[1:]:
        if line.startswith(b"-- "):
            volume = line[3:line.rindex(b" (")].decode("utf-8")
        else:
            rows.append((line, volume))
    if len(rows) != len(entries):
        failures.append(f"{label}: {len(entries)} objects for {len(rows)} rows")
        return
    for (row, volume), e in zip(rows, entries):
        if table_row(e) != row or e["volume"] != volume:
            failures.append(f"{label}: {e} against {row!r} in {volume}")


for case in sorted(vectors.glob("*/*/expected.json")):
    folder = case.parent
    archive = json.loads(case.read_text())["archive"]
    compare(f"{folder.parent.name}/{folder.name}", folder, archive, [])
# Another code page reads the same bytes as other characters, in both forms.
cyrillic = vectors / "container" / "cyrillic-names"
compare("cyrillic-names --codepage 866", cyrillic, "data.pkg", ["--codepage", "866"])

# Stored bytes are no JSON text.
raw = run(cyrillic, "--json", "--raw-names", "data.pkg")
if raw.returncode != 64 or raw.stdout:
    failures.append(f"--json --raw-names: status {raw.returncode}, output {raw.stdout!r}")

for failure in failures:
    print("FAIL:", failure)
print("all passed" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
