#!/usr/bin/env python3
"""Reads a delimited text file with Python's csv module and writes its cells for the export tests to
compare: UTF-8 in Unicode normal form C, cells separated by 0x1F, every row ended by 0x1E.

usage: read_table.py FILE ENCODING comma|tab OUTPUT
With "raw" in place of comma or tab the whole text is written, only normalised.
"""
import csv
import sys
import unicodedata


def main():
    path, encoding, dialect, output = sys.argv[1:5]
    with open(path, newline="", encoding=encoding) as source:
        if dialect == "raw":
            with open(output, "w", encoding="utf-8", newline="") as target:
                target.write(unicodedata.normalize("NFC", source.read()))
            return
        if dialect == "tab":
            reader = csv.reader(source, delimiter="\t", quoting=csv.QUOTE_NONE)
        else:
            reader = csv.reader(source)
        rows = ["\x1f".join(unicodedata.normalize("NFC", cell) for cell in row) + "\x1e" for row in reader]
    with open(output, "w", encoding="utf-8", newline="") as target:
        target.write("".join(rows))


if __name__ == "__main__":
    main()
