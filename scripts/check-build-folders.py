#!/usr/bin/env python3
"""Checks that the scripts given configure every build folder they share
with one build type, so that running one after the other builds nothing
twice and neither invalidates the other's build.

    check-build-folders.py SCRIPT...

Prints each folder configured with different types and exits 1 then.
"""
import re
import sys

# "cmake -S . -B folder ... -DCMAKE_BUILD_TYPE=type", or a shell function's
# "run folder -DCMAKE_BUILD_TYPE=type".
CONFIGURE = re.compile(r'(?:-B\s+"?|^run\s+)([\w./-]+)"?[^\n]*?-DCMAKE_BUILD_TYPE=(\w+)', re.MULTILINE)


def main(scripts):
    types = {}
    for script in scripts:
        with open(script, encoding="utf-8") as file:
            for folder, build_type in CONFIGURE.findall(file.read()):
                types.setdefault(folder, {}).setdefault(build_type, []).append(script)
    clashes = 0
    for folder, by_type in sorted(types.items()):
        if len(by_type) > 1:
            clashes += 1
            print(f"{folder}: " + ", ".join(f"{t} in {' '.join(s)}" for t, s in sorted(by_type.items())))
    print(f"{len(types)} build folder(s), {clashes} configured with different types")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
