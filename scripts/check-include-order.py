#!/usr/bin/python3
"""Fails on an include from a top-level area to an area above it, and on a CMake link from a
library of one area to a library of an area above it.

The areas, from the ground up, are FLOORS below; an area may include and link only its own
files and the areas below it. tests/ mirrors the sources and may include anything; only the
harnesses on top (benchmarks, fuzz) include from it. Run from anywhere inside the checkout.
"""
import os
import re
import subprocess
import sys

FLOORS = [
    "engine",         # foundation, processors, main controller, project, modules, sampler, markdown, neural
    "ui",             # data editors, image effects, code editor, style sheets, controls, floating tiles, multipage
    "language",       # the script interpreter and the DSP modules scripts load
    "script_editor",  # the script editor and debug viewers
    "lattix",         # the node graph, its nodes and its editor
    "scripting",      # the script API, objects, components, broadcasters and processors
    "app",            # the instrument, the standalone application and the plug-in
    "tools",          # the build and console tools that write the program's data
    "paths_tool",     # the installer's console paths tool
    "tests",          # tests mirror the sources; not checked as includer
    "benchmarks",
    "fuzz",
]
NOT_CHECKED = {"tests"}
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".hxx", ".cpp", ".cc", ".cxx", ".c", ".m", ".mm",
                   ".inl", ".ipp", ".tpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                      cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip() or "."
os.chdir(root)
floor = {name: i for i, name in enumerate(FLOORS)}
tracked = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         capture_output=True, text=True).stdout.split("\0")
tracked = [f for f in tracked if f and os.path.isfile(f)]
errors = []

# An empty list (no git, or the wrong folder) would pass every check unseen.
if not any(f.startswith("engine/") for f in tracked):
    print("include order: found no sources of the engine to check", file=sys.stderr)
    sys.exit(1)

def area_of(path):
    return path.split("/", 1)[0] if "/" in path else None

# --- includes ---------------------------------------------------------------------------
for path in tracked:
    if not path.endswith(SOURCE_SUFFIXES):
        continue
    area = area_of(path)
    if area is None or area in NOT_CHECKED or area in ("project", "cmake", "scripts", "build"):
        continue
    if area not in floor:
        errors.append(f"{path}: the top-level folder '{area}' has no floor in scripts/check-include-order.py")
        continue
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            relative = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if os.path.isfile(relative) and not os.path.isfile(name):
                target = relative
            elif area_of(name) in floor:
                target = name   # a project path, also a header generated into the build tree
            else:
                continue        # a system or library header
            other = area_of(target)
            if other is None or other == area or other not in floor:
                continue
            if floor[other] > floor[area]:
                errors.append(f"{path}:{number}: {area} includes \"{name}\" from {other}, an area above it")

# --- CMake links ------------------------------------------------------------------------
defines = re.compile(r'\b(?:orvo_add_area|add_library|add_executable|juce_add_plugin|juce_add_gui_app)\s*\(\s*([A-Za-z0-9_]+)')
links = re.compile(r'\b(orvo_add_area|target_link_libraries)\s*\(([^)]*)\)', re.S)
owner = {}
cmake_files = [f for f in tracked if os.path.basename(f) == "CMakeLists.txt" and area_of(f) in floor
               and area_of(f) not in NOT_CHECKED]
texts = {}
for f in cmake_files:
    text = re.sub(r'#[^\n]*', '', open(f, encoding="utf-8").read())
    texts[f] = text
    for m in defines.finditer(text):
        owner.setdefault(m.group(1), area_of(f))
for f, text in texts.items():
    for m in links.finditer(text):
        words = m.group(2).split()
        if not words:
            continue
        target, deps = words[0], words[1:]
        target_area = owner.get(target, area_of(f)) if not target.startswith("$") else area_of(f)
        for dep in deps:
            dep_area = owner.get(dep)
            if dep_area is None or dep_area == target_area:
                continue
            if floor[dep_area] > floor[target_area]:
                errors.append(f"{f}: {target} ({target_area}) links {dep} of {dep_area}, an area above it")

if errors:
    print("Includes and links that run upward (areas from the ground up: " + ", ".join(FLOORS) + "):")
    for e in errors:
        print("  " + e)
    sys.exit(1)
print(f"include order: {len(FLOORS)} floors, no include or link runs upward")
