"""Prints the tree that the engine's XML reader must build for a well-formed file, from Python's
own parser: one line per element ("E name" ... "/E"), attribute ("A name=value", or "A name" when
the value is empty, which the engine stores without text) and, for an element with attributes and
no child elements, its text when it is not empty ("T text"; an empty element and an empty text
look alike to Python). Bytes outside printable ASCII are written as \\xHH."""
import sys
import xml.etree.ElementTree as ET


def esc(text):
    out = []
    for b in text.encode("latin-1"):
        c = chr(b)
        out.append(c if 0x20 <= b < 0x7F and c != "\\" else "\\x%02X" % b)
    return "".join(out)


def dump(elem, lines):
    lines.append("E " + esc(elem.tag))
    for name, value in elem.attrib.items():
        lines.append("A " + esc(name) + ("=" + esc(value) if value != "" else ""))
    if elem.attrib and len(elem) == 0 and elem.text:
        lines.append("T " + esc(elem.text))
    for child in elem:
        dump(child, lines)
    lines.append("/E")


lines = []
dump(ET.parse(sys.argv[1]).getroot(), lines)
sys.stdout.write("\n".join(lines) + "\n")
