#!/usr/bin/env python3
"""Writes src/update/NamedReferences.cpp: the HTML standard's table of named character
references, as Python's html.entities.html5 holds it (names with and without ';', as the
standard lists them), sorted by name for a binary search.

    tools/namedrefs/make-named-references.py > src/update/NamedReferences.cpp
"""
import html.entities

entries = sorted(html.entities.html5.items())
assert max(len(name) for name, _ in entries) <= 32
print("// Written by tools/namedrefs/make-named-references.py from the HTML standard's table of named")
print("// character references; do not edit.")
print('#include "update/NamedReferences.h"')
print()
print("namespace kx {")
print()
print(f"const NamedReference kNamedReferences[{len(entries)}] = {{")
for name, value in entries:
    points = [ord(c) for c in value]
    assert 1 <= len(points) <= 2
    second = points[1] if len(points) > 1 else 0
    print(f'    {{"{name}", 0x{points[0]:X}, 0x{second:X}}},')
print("};")
print()
print("} // namespace kx")
