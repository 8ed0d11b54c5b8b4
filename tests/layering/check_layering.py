#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder it may not use.

The rule (docs/architecture.md, "Dependencies"): a folder includes only headers of the
folders below it, and only ui/, app/ and the two kelvo-admin commands that print through
ui/ include Qt. Usage: check_layering.py [SOURCE_DIR]; prints each offending include as
FILE:LINE: and exits 1 when there is one.
"""
import pathlib
import re
import sys

# Each folder and the folders whose headers it may include besides its own. A folder's
# subfolders that are layers of their own (storage/expr, storage/ntx) are listed apart.
BELOW = {
    "core": set(),
    "storage/expr": {"core"},
    "storage/ntx": {"core"},
    "storage": {"core", "storage/expr", "storage/ntx"},
    "devices": {"core"},
    "printing": {"core"},
    # Camera snapshots: settings, picture files and names; the HTTP client is ui/'s.
    "camera": {"core"},
    "shell": {"core", "storage", "storage/expr", "storage/ntx", "devices", "printing"},
}
SHELL_AND_BELOW = BELOW["shell"] | {"shell"}
BELOW.update({
    "codetables": SHELL_AND_BELOW,
    "tickets": SHELL_AND_BELOW | {"camera"},
    "exchange": SHELL_AND_BELOW,
    "maintenance": {"core", "storage", "storage/expr", "storage/ntx", "devices", "camera"},
})
BELOW["weighing"] = SHELL_AND_BELOW | {"codetables", "tickets", "exchange", "camera"}
BELOW["reports"] = BELOW["weighing"] | {"weighing"}
# Head office publishing reads the site's tables and computes the amounts as the reports do.
BELOW["headoffice"] = BELOW["weighing"] | {"weighing"}
DOMAIN = BELOW["reports"] | {"reports", "maintenance", "headoffice"}
BELOW["ui"] = DOMAIN
BELOW["app"] = DOMAIN | {"ui"}
BELOW["tools/admin"] = DOMAIN | {"ui", "tools/scale_sim"}
BELOW["tools/scale_sim"] = {"core", "devices"}
BELOW["tools/line_sim"] = {"core", "devices", "tools/scale_sim"}

# Who may include Qt: the adapter, the program, and kelvo-admin's printing commands.
QT_ALLOWED = ("ui/", "app/", "tools/admin/report.cpp", "tools/admin/ticket.cpp")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z]|^Qt[A-Za-z]*/")


def layer_of(rel):
    """The folder a path (relative to the source tree) belongs to, the longest match."""
    best = None
    for folder in BELOW:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    faults = []
    checked = 0
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        layer = layer_of(rel)
        if layer is None:  # tests, benchmarks, build trees
            continue
        checked += 1
        allowed = BELOW[layer] | {layer}
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, header = m.groups()
            if quote == "<":
                if QT_HEADER.match(header) and not rel.startswith(QT_ALLOWED):
                    faults.append(f"{rel}:{number}: includes Qt (<{header}>); only ui/ and app/ may")
                continue
            target = layer_of(header)
            if target is None or target in allowed:
                continue
            faults.append(f'{rel}:{number}: {layer}/ may not include "{header}" ({target}/ is not below it)')
    if checked == 0:
        print(f"no sources found under {root}", file=sys.stderr)
        return 1
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layering (docs/architecture.md, \"Dependencies\")", file=sys.stderr)
        return 1
    print(f"{checked} files: every include goes downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
