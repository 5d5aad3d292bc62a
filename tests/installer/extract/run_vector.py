#!/usr/bin/env python3
"""Runs one package vector through `pkgtool extract` and compares the result.

usage: run_vector.py PKGTOOL CASE_DIR

The case folder holds the archive files and expected.json: the archive name,
the mask, the message texts in order, the engine's fatal status, the files
with their SHA-256 and the folders that must exist afterwards (nothing else
may). pkgtool extract ends with the fatal status, or without one with 1 when
it showed any message and 0 otherwise. The cases record names as raw bytes,
so the names are extracted without code-page conversion.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile


def tree(root):
    files, dirs = {}, set()
    rootb = os.fsencode(root)
    for base, dnames, fnames in os.walk(rootb):
        rel = os.path.relpath(base, rootb)
        for d in dnames:
            dirs.add(os.path.normpath(os.path.join(rel, d)).decode("latin-1"))
        for f in fnames:
            path = os.path.join(base, f)
            with open(path, "rb") as fh:
                digest = hashlib.sha256(fh.read()).hexdigest()
            files[os.path.normpath(os.path.join(rel, f)).decode("latin-1")] = digest
    return files, dirs


def main():
    pkgtool, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(case, "expected.json"), encoding="utf-8") as fh:
        want = json.load(fh)
    work = tempfile.mkdtemp(prefix="vector-")
    try:
        for name in os.listdir(case):
            if name != "expected.json":
                shutil.copy(os.path.join(case, name), work)
        dest = os.path.join(work, "dest")
        os.mkdir(dest)
        run = subprocess.run([pkgtool, "extract", "--raw-names", "--mask", want["mask"], want["archive"], "dest/"],
                             cwd=work, capture_output=True, timeout=120)
        lines = run.stderr.decode("utf-8", "replace").splitlines()
        messages = [l for l in lines if not l.startswith("fatal: ")]
        files, dirs = tree(dest)
        problems = []
        status = want["exit"] or (1 if want["messages"] else 0)
        if run.returncode != status:
            problems.append(f"exit {run.returncode}, want {status}")
        if messages != want["messages"]:
            problems.append(f"messages {messages}, want {want['messages']}")
        if files != want["files"]:
            problems.append(f"files {sorted(files)}, want {sorted(want['files'])}")
            for k in sorted(set(files) & set(want["files"])):
                if files[k] != want["files"][k]:
                    problems.append(f"  content differs: {k}")
        if dirs != set(want["dirs"]):
            problems.append(f"dirs {sorted(dirs)}, want {sorted(want['dirs'])}")
        if problems:
            print(f"{os.path.basename(case)}: {want.get('note', '')}")
            print("\n".join(problems))
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
