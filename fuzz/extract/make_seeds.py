#!/usr/bin/env python3
"""Seeds for extract_fuzz from the package vectors.

Usage: make_seeds.py VECTORS_DIR OUT_DIR

Each case folder becomes one input in the target's layout (see
extract_fuzz.cpp): its archive and further volumes, in order, with the flags
that name them as the case does where the target can (data.pkg, setup.exe,
data1.pkg, disk9.pkg as first names) and the case's mask where the target's
table has it; and once more in verify-only mode with progress.
"""
import json
import os
import re
import struct
import sys

MASKS = ["*.*", "*", "a*", "*.txt", "sub\\*", "sub\\a.txt", "solid3.txt", "?.txt"]
MAX_VOLUMES = 16


def volumes_of(folder, archive):
    """The archive first, then the other package files in name order, which
    for the vectors is their volume order (data.p00 < data.p01, disk10 <
    disk11, set2 < set3)."""
    def key(name):
        m = re.match(r"(\D*)(\d+)(\..*)$", name)
        return (m.group(1), int(m.group(2)), m.group(3)) if m else (name, 0, "")
    others = [f for f in os.listdir(folder)
              if f not in (archive, "expected.json") and os.path.isfile(os.path.join(folder, f))]
    return [archive] + sorted(others, key=key)


def flags_for(archive, count):
    numeric = count > 1 and re.search(r"\d\.[^.]*$", archive) is not None
    if numeric:
        other = archive.startswith("disk9")
    else:
        other = archive.lower().endswith(".exe")
    return (count - 1) | (0x10 if numeric else 0) | (0x20 if other else 0)


def frame(folder, expected):
    archive = expected.get("archive", "data.pkg")
    if not os.path.exists(os.path.join(folder, archive)):
        return None
    names = volumes_of(folder, archive)[:MAX_VOLUMES]
    parts = [open(os.path.join(folder, n), "rb").read() for n in names]
    mask = expected.get("mask", "*.*")
    head = bytes([flags_for(archive, len(parts)), MASKS.index(mask) if mask in MASKS else 0])
    lengths = b"".join(struct.pack("<I", len(p)) for p in parts[:-1])
    return head + lengths + b"".join(parts)


def main():
    vectors, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for kind in sorted(os.listdir(vectors)):
        kind_dir = os.path.join(vectors, kind)
        if not os.path.isdir(kind_dir):
            continue
        for case in sorted(os.listdir(kind_dir)):
            folder = os.path.join(kind_dir, case)
            manifest = os.path.join(folder, "expected.json")
            if not os.path.isfile(manifest):
                continue
            with open(manifest, encoding="utf-8") as f:
                expected = json.load(f)
            seed = frame(folder, expected)
            if seed is None:
                continue
            with open(os.path.join(out, "vector-" + case), "wb") as f:
                f.write(seed)
            # The same package in verify-only mode with progress.
            with open(os.path.join(out, "vector-" + case + "-verify"), "wb") as f:
                f.write(bytes([seed[0] | 0xC0]) + seed[1:])


if __name__ == "__main__":
    main()
