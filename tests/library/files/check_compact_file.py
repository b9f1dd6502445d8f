#!/usr/bin/env python3
"""Checks a compact data file on its own, without the library: the magic and its padding, the header
block and its checksum, the log-cycle chain with each cycle's checksum, and the file-item record.

Usage: check_compact_file.py FILE
Prints one line "version=V count=N cycles=L1,L2,... types=T1,... items=K" and exits 0 when the file is
sound; prints the first fault found and exits 1 otherwise."""

import struct
import sys

MAGIC = b"Logger Zozurev Edud File\nv1.00\n\x1a\xe1"


def reflect(value, width):
    return int(format(value, "0{}b".format(width))[::-1], 2)


POLY9 = reflect(0x12C01DB7, 32)


def crc9(data):
    """The type-9 checksum: a reflected CRC-32 over the polynomial 0x12C01DB7, all ones in and out."""
    reg = 0xFFFFFFFF
    for byte in data:
        reg ^= byte
        for _ in range(8):
            reg = (reg >> 1) ^ POLY9 if reg & 1 else reg >> 1
    return struct.pack("<I", reg ^ 0xFFFFFFFF)


def sum4(data):
    """The type-4 checksum: the bytes' sum modulo 2**32."""
    return struct.pack("<I", sum(data) & 0xFFFFFFFF)


def fail(text):
    print(text)
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 254 and not (len(data) >= 220 and struct.unpack_from("<I", data, 80)[0] < 2):
        fail("short file: %d bytes" % len(data))
    if data[:33] != MAGIC or any(data[33:64]):
        fail("bad magic or padding")
    if any(data[64:80]):
        fail("staging mode or parameters not zero")
    version = struct.unpack_from("<I", data, 80)[0]
    if version > 3:
        fail("version %d" % version)
    if version >= 2:
        block = data[80:250]
        if crc9(block[:166]) != block[166:170]:
            fail("header checksum")
        count_at, first = 250, 254
        (item_offset,) = struct.unpack_from("<I", data, 242)
    else:
        block = data[80:220]
        if sum4(block[:136]) != block[136:140]:
            fail("header checksum")
        count_at, first, item_offset = 220, 224 if version == 1 else 220, 0
    cycle_sum = crc9 if version == 3 else sum4
    count = struct.unpack_from("<I", data, count_at)[0] if version >= 1 else 1
    at = first
    lengths, types = [], []
    for index in range(count):
        if at + 4 > len(data):
            fail("cycle %d missing" % index)
        (length,) = struct.unpack_from("<I", data, at)
        if length < 12 or at + length > len(data):
            fail("cycle %d length %d" % (index, length))
        body = data[at + 4 : at + length - 4]
        if cycle_sum(body) != data[at + length - 4 : at + length]:
            fail("cycle %d checksum" % index)
        lengths.append(length)
        types.append(struct.unpack_from("<I", body, 0)[0])
        at += length
    items = 0
    if item_offset >= 254:
        guard, size = struct.unpack_from("<II", data, item_offset)
        record = data[item_offset + 8 : item_offset + 8 + size]
        if guard != 0 or size < 4 or len(record) != size:
            fail("item record bounds")
        if crc9(record[:-4]) != record[-4:]:
            fail("item record checksum")
        body = record[:-4]
        pos = 0
        while pos < len(body):
            pos += 18
            for _ in range(2):
                end = body.index(b"\0", pos)
                pos = end + 1
            if body[pos] != 0:
                fail("item %d not closed" % items)
            pos += 1
            items += 1
        if item_offset != at:
            fail("item record at %d, cycles end at %d" % (item_offset, at))
        at = item_offset + 8 + size
    if at != len(data):
        fail("%d bytes after the last record" % (len(data) - at))
    print(
        "version=%d count=%d cycles=%s types=%s items=%d"
        % (version, count, ",".join(map(str, lengths)), ",".join(map(str, types)), items)
    )


main()
