#!/usr/bin/python3
"""Rewrites the usage column of the Faust library table from the "#### Usage" blocks of the
installed Faust standard libraries (/usr/share/faust/*.lib, from the faust package).

For each row it finds the function's documented usage line and writes:
- "prefix.name(args)" when the call, without the plain "_" wires around it, is the whole usage;
- the bare "prefix.name" when the library documents no arguments;
- otherwise the documented line, with the function's own name given its library prefix
  (a call inside a larger expression, a dotted member, an assignment, a wire expression).
Names, links and order stay as they are; the rows listed in KEPT keep their usage unchanged.

Usage: scripts/write-faust-usage-lines.py [table.cpp] [library dir]
"""
import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "ui", "code_editor", "languages", "FaustLibraryTable.cpp")
LIBRARIES = "/usr/share/faust"

# Rows whose usage is settled by hand (kept byte for byte) and rows that stay empty.
KEPT = {"aa.clip", "an.amp_follower_ud", "aa.hardclip", "aa.parabolic2", "fi.svf", "ma.sub(x,y)",
        "pm)modalModel", "fd.stairsInterp2DOut"}
EMPTY = set("""aa.clip aa.Rsqrt aa.Rlog aa.Rtan aa.Racos aa.Rasin aa.Racosh aa.Rcosh aa.Rsinh
aa.Ratanh aa.ADAA1 aa.ADAA2 an.[third|half]_octave_[analyzer|filterbank] ba.if ba.bpf
ba.parallelOp de.fdelay[n] fi.integrator fi.ffcombfilter fi.rev1 fi.rev2 fi.bandpass6e
fi.bandpass12e os.sawNp os.saw2dpw os.saw3 os.saw2f2 os.saw2f4 os.pulsetrainN os.squareN
os.imptrainN os.triangleN pf.phaser2_mono pf.phaser2_stereo pl.SR pl.BS pl.tablesize
pm.speedOfSound pm.maxLength wa.lowshelf2 wa.highshelf2 wd.series wd.u_sixportPassive""".split())

ROW = re.compile(r'^(\s*\{ )"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", "([^"]*)", "([^"]*)"( \},\s*)$')
HEADING = re.compile(r'^//\s*[-=]+\s*`([^`]+)`\s*[-=]*\s*$')
WIRES = r'_(?:\s*,\s*_)*'


def read_sections(path):
    """Maps each documented function name of a library file to the code lines of its usage block."""
    sections = {}
    name, lines, in_usage, in_code = None, [], False, False

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            m = HEADING.match(line)

            if m:
                name = re.sub(r'^\(\w+\.\)|^\(\w+\)\.', "", m.group(1).strip())
                lines, in_usage, in_code = [], False, False
                sections.setdefault(name, lines)
                continue

            if not line.startswith("//"):
                in_usage = in_code = False
                continue

            if name is None:
                continue

            text = line[2:]

            if text.strip().startswith("####"):
                in_usage = text.strip().lower().startswith("#### usage")
                continue

            if in_usage and text.strip().startswith("```"):
                in_code = not in_code
                if not in_code:
                    in_usage = False
                continue

            if in_code and text.strip():
                code = re.sub(r'\s*//.*$', "", text.strip())

                # A call broken over lines reads as one.
                if lines and (lines[-1].endswith(":") or code.startswith(":")):
                    lines[-1] = lines[-1] + " " + code
                elif code:
                    lines.append(code)

    return sections


def base_name(function):
    """The name as called: without an index suffix such as "[n]" or a documented argument list."""
    return re.split(r'[\[(]', function)[0]


def is_plain_call(expr, prefix, callee):
    """True when expr is the function alone, maybe prefixed, maybe with one argument list."""
    m = re.match(r'^(?:%s\.)?%s(\(.*\))?$' % (re.escape(prefix), re.escape(callee)), expr)
    return m is not None and (m.group(1) is None or balanced(m.group(1)))


def balanced(args):
    depth = 0
    for i, c in enumerate(args):
        depth += c == "("
        depth -= c == ")"
        if depth == 0 and i != len(args) - 1:
            return False
    return depth == 0


def with_prefix(text, prefix, callee):
    """Gives the function's unprefixed occurrences their library prefix."""
    return re.sub(r'(?<![\w.])%s(?![\w]|\.dsp)' % re.escape(callee), prefix + "." + callee, text)


def usage_for(prefix, function, lines):
    callee = base_name(function)
    word = r'(?<![\w])%s(?![\w]|\.dsp)' % re.escape(callee)
    mentions = [l for l in lines if re.search(word, l)] or [l for l in lines if re.search(word, l, re.IGNORECASE)]

    if not mentions:
        # A usage that names another function (a slip in the library's comment) is still
        # the documented usage, unless it shows no arguments either.
        if not lines or re.match(r'^(?:%s\s*:\s*)?[\w.]+(?:\s*:\s*%s)?$' % (WIRES, WIRES), lines[0]):
            return prefix + "." + function
        mentions = lines[:1]

    line = mentions[0]
    m = re.match(r'^(?:(%s)\s*:\s*)?(.*?)(?:\s*:\s*(%s))?$' % (WIRES, WIRES), line)
    core = m.group(2).strip()

    if is_plain_call(core, prefix, callee):
        if "(" in core:
            return prefix + "." + callee + core[core.index("("):]

        # "_ : f : _" is f itself; wider wires tell how many signals f takes and gives.
        if (m.group(1) or "_") == "_" and (m.group(3) or "_") == "_":
            return prefix + "." + callee

        return with_prefix(line, prefix, callee)

    # Inside a larger expression the plain wires add nothing; they stay where the function
    # itself is not in what they enclose.
    return with_prefix(core if re.search(word, core) else line, prefix, callee)


def find_section(sections, function):
    if function in sections:
        return sections[function]
    folded = {k.lower(): v for k, v in sections.items()}
    return folded.get(function.lower(), sections.get(base_name(function), []))


def c_string(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def main():
    table = sys.argv[1] if len(sys.argv) > 1 else TABLE
    libraries = sys.argv[2] if len(sys.argv) > 2 else LIBRARIES
    documented = {}

    with open(table, encoding="utf-8") as f:
        source = f.read().split("\n")

    out, classes = [], collections.Counter()

    for line in source:
        m = ROW.match(line)

        if not m:
            out.append(line)
            continue

        lead, name, usage, page, anchor, tail = m.groups()

        if name in EMPTY:
            usage = ""
        elif name not in KEPT:
            if page not in documented:
                path = os.path.join(libraries, page + ".lib")
                documented[page] = read_sections(path) if os.path.exists(path) else {}

            prefix, function = name.split(".", 1)
            sections = documented[page]
            lines = find_section(sections, function)
            usage = usage_for(prefix, function, lines)

            # The rows become juce::Strings from plain char literals, which must stay ASCII.
            if not usage.isascii():
                sys.exit("non-ASCII usage for %s: %s" % (name, usage))

            usage = c_string(usage)

        out.append('%s"%s", "%s", "%s", "%s"%s' % (lead, name, usage, page, anchor, tail))
        classes[classify(name, usage)] += 1

    with open(table, "w", encoding="utf-8") as f:
        f.write("\n".join(out))

    for k, v in sorted(classes.items()):
        print("%-10s %d" % (k, v))


def classify(name, usage):
    prefix = name.split(".")[0] if "." in name else ""
    if usage == "":
        return "empty"
    if usage == name:
        return "bare"
    if usage.startswith(prefix + "." + prefix + "."):
        return "prefix"
    if usage.startswith("_"):
        return "wire"
    if usage.startswith(name + "("):
        return "call"
    return "other"


if __name__ == "__main__":
    main()
