#!/usr/bin/env python3
"""Fails on an #include that runs against the order of the floors.

The source folders form floors, lowest first; a file may include files of
its own floor and of the floors below it, never above. Every offending
include is named with its file and line; a source file on no floor, or an
include of a folder that is no floor, fails too.

    scripts/check_layers.py        (from anywhere in the repository)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORE = "vemra_core/src"

# (floor, the folder that holds it, the include prefix that names it).
FLOORS = [
    ("util", f"{CORE}/util", "util/"),
    ("errors", f"{CORE}/errors", "errors/"),
    ("geo", f"{CORE}/geo", "geo/"),
    ("rules", f"{CORE}/rules", "rules/"),
    ("technology", f"{CORE}/technology", "technology/"),
    ("library", f"{CORE}/library", "library/"),
    ("drc", f"{CORE}/drc", "drc/"),
    ("insertion", f"{CORE}/insertion", "insertion/"),
    ("legalize", f"{CORE}/legalize", "legalize/"),
    ("project", f"{CORE}/project", "project/"),
    ("io", f"{CORE}/io", "io/"),
    ("viewer", "vemra_gui/src/viewer", "viewer/"),
    ("module", "vemra_py/src", "binding/"),
]
RANK = {name: k for k, (name, _, _) in enumerate(FLOORS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_ROOTS = [CORE, "vemra_gui/src", "vemra_py/src"]


def floor_of_file(rel):
    for name, folder, _ in FLOORS:
        if rel.startswith(folder + "/"):
            return name
    return None


def floor_of_include(path):
    for name, _, prefix in FLOORS:
        if path.startswith(prefix):
            return name
    return None


def main():
    problems = []
    files = 0
    for root in SOURCE_ROOTS:
        for source in sorted((ROOT / root).rglob("*")):
            if source.suffix not in (".cpp", ".hpp", ".h"):
                continue
            files += 1
            rel = source.relative_to(ROOT).as_posix()
            floor = floor_of_file(rel)
            if floor is None:
                problems.append(f"{rel}: on no floor (add its folder to scripts/check_layers.py)")
                continue
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if "/" not in target or (source.parent / target).exists():
                    continue  # beside the file: the same floor
                target_floor = floor_of_include(target)
                if target_floor is None:
                    problems.append(f'{rel}:{number}: includes "{target}", which is on no floor')
                elif RANK[target_floor] > RANK[floor]:
                    problems.append(
                        f'{rel}:{number}: includes "{target}" ({target_floor}) from {floor}, a floor below it')
    for p in problems:
        print(p)
    order = " -> ".join(name for name, _, _ in FLOORS)
    if problems:
        print(f"{len(problems)} include(s) against the order {order}")
        return 1
    print(f"layers: {files} files, every include follows {order}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
