#!/usr/bin/env python3
"""Turns a compiled catalogue (.mo, as msgfmt writes it from a .po file) into the C++ table that the
Windows programs carry inside: {english, translation} pairs sorted by the English text byte for byte.
A text with a plural is kept under its singular, with its one form: only a language with a single
plural form (Japanese) fits such a table, and any other is refused here.

Usage: catalogue_table.py CATALOGUE.mo NAME OUT.inc
"""
import re
import struct
import sys


def read_mo(path):
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    if struct.unpack(order + "I", data[:4])[0] != 0x950412DE:
        sys.exit(f"{path}: not a compiled catalogue")
    _, count, originals, translations = struct.unpack(order + "4I", data[4:20])
    entries = []
    for i in range(count):
        length, offset = struct.unpack(order + "2I", data[originals + 8 * i:originals + 8 * i + 8])
        original = data[offset:offset + length]
        length, offset = struct.unpack(order + "2I", data[translations + 8 * i:translations + 8 * i + 8])
        entries.append((original, data[offset:offset + length]))
    return entries


def literal(text):
    # Octal escapes for everything outside printable ASCII: they never run into the next character.
    out = []
    for byte in text:
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F and char != "?":
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main():
    mo, name, out = sys.argv[1:4]
    table = {}
    for original, translation in read_mo(mo):
        if original == b"":
            header = translation.decode("utf-8")
            forms = re.search(r"nplurals\s*=\s*(\d+)", header)
            if forms and forms.group(1) != "1":
                sys.exit(f"{mo}: {forms.group(1)} plural forms; the Windows table holds one")
            if "charset=UTF-8" not in header:
                sys.exit(f"{mo}: the catalogue must be UTF-8")
            continue
        table[original.split(b"\0")[0]] = translation.split(b"\0")[0]
    lines = ["// Generated from a catalogue of po/ by po/catalogue_table.py at build time; not to be edited.",
             f"static constexpr CatalogueEntry {name}[] = {{"]
    for english in sorted(table):
        lines.append(f"    {{{literal(english)},\n     {literal(table[english])}}},")
    lines.append("};")
    text = "\n".join(lines) + "\n"
    try:
        if open(out, encoding="ascii").read() == text:
            return
    except OSError:
        pass
    with open(out, "w", encoding="ascii") as f:
        f.write(text)


main()
