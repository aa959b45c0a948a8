#!/usr/bin/python3
"""Reads a DSP flash dump as the device would: a 16-byte header ("CORV",
image length, header length 16, CRC-32), then the image with the bit order of
every byte reversed. Restores the image, compares it with the original and
checks the stored CRC with zlib's (the same polynomial, but started from 0
and not inverted at the end: ~crc32(data, ~0)).

usage: dsp_flash_check.py IMAGE FLASH
prints: the CRC in hex, then "ok" or what is wrong."""
import struct
import sys
import zlib


def crc_from_zero(data):
    return ~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def reverse_bits(b):
    return int(f"{b:08b}"[::-1], 2)


def main(image_path, flash_path):
    image = open(image_path, "rb").read()
    flash = open(flash_path, "rb").read()
    magic, length, header_length, crc = struct.unpack_from("<4sIII", flash, 0)
    table = bytes(reverse_bits(b) for b in range(256))
    restored = flash[16:16 + length].translate(table)
    expected = crc_from_zero(image)
    print(f"{expected:08x}")
    problems = []
    if magic != b"CORV":
        problems.append("magic")
    if length != len(image) or header_length != 16:
        problems.append("lengths")
    if restored != image:
        problems.append("image")
    if crc != expected:
        problems.append("crc")
    if crc_from_zero(b"abc") != 0xCA6598D0:
        problems.append("reference")
    print("ok" if not problems else " ".join(problems))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
