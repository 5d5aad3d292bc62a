#!/usr/bin/env python3
"""Test packages for the setup program: stored (method '0') entries in the
archive format's new layout.

  make_package.py sample DIR              writes the sample payload into DIR
  make_package.py pack OUT DIR [--bad-crc NAME] [--split NAME]
        packs every file under DIR (sorted; names relative, backslashes) into
        OUT; the entry NAME gets a wrong file checksum. With --split the
        package is two volumes: OUT ends in the middle of entry NAME, which
        goes on in the next volume, OUT's name with the extension p00, together
        with the entries after it.
"""
import argparse
import os
import struct
import sys
import zlib

SIGNATURE = bytes([0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00])
DOS_TIME = (((2001 - 1980) << 9 | 12 << 5 | 30) << 16) | (12 << 11)


def header_crc(body):
    return zlib.crc32(body) & 0xFFFF


VOLUME = 0x01          # archive flag: one volume of a set
FROM_PREVIOUS = 0x01   # entry flags: continued from the previous volume,
TO_NEXT = 0x02         # continued in the next one


def archive_header(flags=0):
    body = struct.pack("<BHHHI", 0x73, flags, 13, 0, 0)
    return SIGNATURE + struct.pack("<H", header_crc(body)) + body


def file_entry(name, data, bad_crc=False, part=None, flags=0):
    """One entry; `part` is the slice of the data stored in this volume."""
    raw = name.encode("cp1251")
    part = data if part is None else part
    crc = zlib.crc32(data) ^ (0xFFFFFFFF if bad_crc else 0)
    body = struct.pack("<BHHIIBIIBBHI", 0x74, 0x8000 | flags, 32 + len(raw), len(part),
                       len(data), 2, crc, DOS_TIME, 20, 0x30, len(raw), 0x20) + raw
    return struct.pack("<H", header_crc(body)) + body + part


def sample(folder):
    """A few files of different sizes, one in a subfolder; the sizes make the
    progress bar move in more than one step."""
    files = {
        "slots.exe": bytes((i * 7 + i // 251) & 0xFF for i in range(150000)),
        "readme.txt": "Brevado\r\nA slot machine.\r\n".encode("ascii") * 40,
        "bin/tool.exe": bytes(range(256)) * 64,
        "data/levels.dat": b"\x00\x01\x02" * 5000,
    }
    for name, data in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def pack(out, folder, bad, split):
    names = []
    for root, _, files in os.walk(folder):
        for f in files:
            names.append(os.path.relpath(os.path.join(root, f), folder).replace(os.sep, "\\"))
    volumes = [archive_header(VOLUME if split else 0)]
    for name in sorted(names):
        with open(os.path.join(folder, *name.split("\\")), "rb") as f:
            data = f.read()
        if name != split:
            volumes[-1] += file_entry(name, data, name == bad)
            continue
        half = len(data) // 2
        volumes[-1] += file_entry(name, data, name == bad, data[:half], TO_NEXT)
        volumes.append(archive_header(VOLUME))
        volumes[-1] += file_entry(name, data, name == bad, data[half:], FROM_PREVIOUS)
    names_out = [out, os.path.splitext(out)[0] + ".p00"]
    for path, blob in zip(names_out, volumes):
        with open(path, "wb") as f:
            f.write(blob)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="command", required=True)
    s = sub.add_parser("sample")
    s.add_argument("folder")
    k = sub.add_parser("pack")
    k.add_argument("out")
    k.add_argument("folder")
    k.add_argument("--bad-crc", default=None)
    k.add_argument("--split", default=None)
    a = p.parse_args()
    if a.command == "sample":
        sample(a.folder)
    else:
        pack(a.out, a.folder, a.bad_crc, a.split)


if __name__ == "__main__":
    sys.exit(main())
