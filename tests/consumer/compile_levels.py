#!/usr/bin/env python3
"""Reads a consumer build's compile_commands.json and checks the optimisation each source
is compiled with, by whose source it is:

  compile_levels.py <compile_commands.json> <framework tree> <framework> <consumer>

<framework> is what the framework's own library sources must get, <consumer> what the
consumer project's sources (tests/consumer/, and examples/saver/ it takes in) must get: "optimised" (-O2 or -O3, the last -O
winning as with the compiler), "none" (no -O at all: the consumer's empty build type) or
"debug" (-g and no -O above -O0/-Og). The SSE2 gate (host/sse2_gate.cpp) is left out: it
runs once, before anything else, with options of its own. Prints one line per source that
breaks its rule and exits 1 then; exits 1 too when either side, or the raster sources
(render/), have no source at all, so the check cannot pass on a build that compiles nothing
of one side."""
import json
import os
import shlex
import sys


def level(arguments):
    """The -O level the compiler uses ("" when there is none) and whether -g is given."""
    opt, debug = "", False
    for arg in arguments:
        if arg.startswith("-O"):
            opt = arg[2:] or "1"
        elif arg == "-g" or arg.startswith("-g") and arg[2:3].isdigit():
            debug = True
    return opt, debug


def meets(rule, opt, debug):
    if rule == "optimised":
        return opt in ("2", "3")
    if rule == "none":
        return opt == ""
    if rule == "debug":
        return debug and opt in ("", "0", "g")
    raise SystemExit(f"compile_levels: unknown rule {rule}")


def main():
    path, tree, framework_rule, consumer_rule = sys.argv[1:5]
    tree = os.path.realpath(tree)
    # The consumer project's own folder, and the screensaver example it takes in as a
    # project of its own.
    consumer_dirs = tuple(os.path.join(tree, *d) + os.sep
                          for d in (("tests", "consumer"), ("examples", "saver")))
    gate = os.path.join(tree, "host", "sse2_gate.cpp")
    # The consumer's build folder may sit inside the tree; what is generated there is neither's.
    build = os.path.dirname(os.path.realpath(path)) + os.sep
    with open(path) as f:
        commands = json.load(f)
    counts = {"framework": 0, "consumer": 0}
    raster = 0
    bad = []
    for entry in commands:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if source.startswith(build):
            continue
        if source.startswith(consumer_dirs):
            side, rule = "consumer", consumer_rule
        elif source.startswith(tree + os.sep) and source != gate:
            side, rule = "framework", framework_rule
        else:
            continue  # generated sources, the resources' tables and the like
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        opt, debug = level(arguments)
        counts[side] += 1
        raster += source.startswith(os.path.join(tree, "render") + os.sep)
        if not meets(rule, opt, debug):
            shown = f"-O{opt}" if opt else "no -O"
            bad.append(f"{os.path.relpath(source, tree)}: {shown}{' -g' if debug else ''}, "
                       f"wanted {rule}")
    for side, count in counts.items():
        if count == 0:
            bad.append(f"no source of the {side} in {path}")
    if raster == 0:
        bad.append(f"no raster source (render/) in {path}")
    print("\n".join(bad[:20]) if bad else
          f"{counts['framework']} framework sources {framework_rule}, "
          f"{counts['consumer']} consumer sources {consumer_rule}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
