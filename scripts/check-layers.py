#!/usr/bin/env python3
"""Fails when a tracked C++ file includes a header of a layer above its own, and names each
file:line. The library's layers, lowest first: platform, rtf, language, values, engine; a
folder may include its own headers, those of the folders below it and the public headers
(<zovrtf/...>). data/ (the dataset sources, with <zovrtf/data/...>) uses only platform; cli/
and demo/ sit on top. The public headers include no internal header. tests/, fuzz/, bench/ and examples/ are not
checked: they may include anything."""

import os
import re
import subprocess
import sys

LIBRARY = ["platform", "rtf", "language", "values", "engine"]
ALLOWED = {name: set(LIBRARY[: i + 1]) for i, name in enumerate(LIBRARY)}
ALLOWED["data"] = {"platform", "data"}
ALLOWED["cli"] = set(LIBRARY) | {"data", "cli"}
ALLOWED["demo"] = set(LIBRARY) | {"data", "demo"}
ALLOWED["include"] = set()
# The public headers of the dataset sources may include each other.
ALLOWED["include/zovrtf/data"] = {"data"}
for allowed in ALLOWED.values():
    allowed.add("include")
INTERNAL = set(LIBRARY) | {"data", "cli", "demo"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def target_folder(source, quote, path, tracked):
    """The top folder the include names, or None for system and generated headers."""
    if quote == '"':
        # A quoted include is looked up beside the including file first.
        beside = os.path.normpath(os.path.join(os.path.dirname(source), path))
        if beside in tracked:
            return beside.split("/", 1)[0]
    top = os.path.normpath(path).split("/", 1)[0]
    if top == "zovrtf":
        # The public headers of the dataset sources belong to data's library.
        return "data" if os.path.normpath(path).startswith("zovrtf/data/") else "include"
    return top if top in INTERNAL else None


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(root)
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], check=True, capture_output=True,
                           text=True).stdout.split()
    tracked = set(files)
    upward = []
    checked = 0
    for source in files:
        folder = source.split("/", 1)[0]
        if source.startswith("include/zovrtf/data/"):
            folder = "include/zovrtf/data"
        if folder not in ALLOWED:
            continue
        checked += 1
        with open(source, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = target_folder(source, m.group(1), m.group(2), tracked)
                if target is not None and target not in ALLOWED[folder]:
                    upward.append(f"  {source}:{number}: {folder}/ includes {m.group(2)}")
    if upward:
        print("check-layers: includes against the layer order "
              "(platform <- rtf <- language <- values <- engine <- cli, demo; data uses platform):",
              file=sys.stderr)
        print("\n".join(upward), file=sys.stderr)
        return 1
    print(f"check-layers: {checked} files keep the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
