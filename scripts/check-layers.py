#!/usr/bin/env python3
"""Reads every #include of the layered folders and fails on one that reaches
a folder above the including file's own layer, or on an include of a layered
folder's header that does not name its folder.

    check-layers.py ROOT [LAYERS_FILE]

LAYERS_FILE (default ROOT/cmake/layers.txt) lists the folders lowest first.
Quoted includes are resolved as the compiler does: beside the including file,
then from each top folder that the build puts on the include path. Headers
that resolve nowhere (system, generated, test support on a test's own path)
are not checked."""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = {'.h', '.hpp', '.cpp', '.inl'}
# Folders of test support: their headers may be used by the tests of any layer.
TEST_FOLDERS = {'tests', 'testing'}


def read_layers(path):
    lines = (line.split('#', 1)[0].strip() for line in path.read_text().splitlines())
    return [line.rstrip('/') for line in lines if line]


def include_roots(layers):
    """The top folders the build puts on the include path: platform's
    libraries are included as "d3d9/...", the others from their own top."""
    tops = {layer.split('/', 1)[0] for layer in layers}
    return sorted(tops)


def tested_path(rel):
    """The path of the code a test stands for: tests/ and a gl/ just below it
    are left out of the path."""
    parts = list(rel.parts)
    if 'tests' in parts:
        at = parts.index('tests')
        rest = parts[at + 1:]
        if rest[:1] == ['gl']:
            rest = rest[1:]
        parts = parts[:at] + rest
    return '/'.join(parts)


def layer_of(path_text, layers):
    best = None
    for index, layer in enumerate(layers):
        if path_text == layer or path_text.startswith(layer + '/'):
            if best is None or len(layer) > len(layers[best]):
                best = index
    return best


def main():
    root = Path(sys.argv[1]).resolve()
    layers = read_layers(Path(sys.argv[2]) if len(sys.argv) > 2 else root / 'cmake' / 'layers.txt')
    roots = include_roots(layers)
    problems = []
    for source in sorted(root.rglob('*')):
        if source.suffix not in SOURCES or not source.is_file():
            continue
        rel = source.relative_to(root)
        if rel.parts[0].startswith('build'):
            continue
        own = layer_of(tested_path(rel), layers)
        if own is None or 'testing' in rel.parts:
            continue
        for name in INCLUDE.findall(source.read_text(errors='replace')):
            beside = source.parent / name
            from_root = next((root / top / name for top in roots if (root / top / name).is_file()), None)
            if from_root is None and (root / 'platform' / name).is_file():
                from_root = root / 'platform' / name
            target = from_root or (beside if beside.is_file() else None)
            if target is None:
                continue
            target_rel = target.resolve().relative_to(root)
            if TEST_FOLDERS & set(target_rel.parts):
                continue
            theirs = layer_of(str(target_rel), layers)
            if theirs is None:
                continue
            if theirs > own:
                problems.append(f'{rel}: includes "{name}" of {layers[theirs]}, a layer above {layers[own]}')
            elif from_root is None and '/' in layers[theirs]:
                problems.append(f'{rel}: includes "{name}" without its folder ({target_rel})')
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} include(s) break the layers of {len(layers)} folders')
        return 1
    print(f'every include keeps to the layers of {len(layers)} folders')
    return 0


if __name__ == '__main__':
    sys.exit(main())
