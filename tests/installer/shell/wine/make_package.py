#!/usr/bin/env python3
"""Test packages for the setup program: stored (method '0') entries in the
archive format's new layout.

  make_package.py sample DIR              writes the sample payload into DIR
  make_package.py pack OUT DIR [--bad-crc NAME]
        packs every file under DIR (sorted; names relative, backslashes) into
        OUT; the entry NAME gets a wrong file checksum

Packages without damage come from pkgtool create; this writer exists for the
damaged ones.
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


def archive_header():
    body = struct.pack("<BHHHI", 0x73, 0, 13, 0, 0)
    return SIGNATURE + struct.pack("<H", header_crc(body)) + body


def file_entry(name, data, bad_crc=False):
    raw = name.encode("cp1251")
    crc = zlib.crc32(data) ^ (0xFFFFFFFF if bad_crc else 0)
    body = struct.pack("<BHHIIBIIBBHI", 0x74, 0x8000, 32 + len(raw), len(data), len(data), 2,
                       crc, DOS_TIME, 20, 0x30, len(raw), 0x20) + raw
    return struct.pack("<H", header_crc(body)) + body + data


def sample(folder):
    """A few files of different sizes in two folders, one of them noise that
    does not compress."""
    noise, x = bytearray(), 12345
    for _ in range(150000):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append(x >> 16 & 0xFF)
    files = {
        "slots.exe": bytes(noise),
        "readme.txt": "Brevado\r\nA slot machine.\r\n".encode("ascii") * 40,
        "bin/tool.exe": bytes(range(256)) * 64,
        "data/levels.dat": b"\x00\x01\x02" * 5000,
    }
    for name, data in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def pack(out, folder, bad):
    names = []
    for root, _, files in os.walk(folder):
        for f in files:
            names.append(os.path.relpath(os.path.join(root, f), folder).replace(os.sep, "\\"))
    blob = archive_header()
    for name in sorted(names):
        with open(os.path.join(folder, *name.split("\\")), "rb") as f:
            blob += file_entry(name, f.read(), name == bad)
    with open(out, "wb") as f:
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
    a = p.parse_args()
    if a.command == "sample":
        sample(a.folder)
    else:
        pack(a.out, a.folder, a.bad_crc)


if __name__ == "__main__":
    sys.exit(main())
