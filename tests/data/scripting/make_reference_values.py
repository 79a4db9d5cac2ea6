#!/usr/bin/env python3
"""Writes the reference values that the script built-in tests compare against.

blowfish_ecb.txt: String.encrypt results from an independent Blowfish-ECB written here (its
S-boxes computed from the hex digits of pi, not copied from anywhere): the text as UTF-8 and a
zero byte, padded to a multiple of 8 with bytes that hold the pad length, each 8-byte block
enciphered as two little-endian 32-bit words, then written as the byte count, a point and one
character per 6 bits (least significant bits first) from the alphabet below.

iso8601.txt: Date.ISO8601ToMilliseconds results from Python's datetime.

Run with /usr/bin/python3; CI reads the files only.
"""

import datetime
import os

here = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------
def pi_hex_words(count):
    """The first `count` 32-bit words of the fraction of pi, by Machin's formula on integers."""
    bits = 32 * count + 64
    one = 1 << bits

    def arctan_inverse(x):
        total, term, n, sign = 0, one // x, 1, 1
        x2 = x * x
        while term:
            total += sign * (term // n)
            term //= x2
            n += 2
            sign = -sign
        return total

    pi = 4 * (4 * arctan_inverse(5) - arctan_inverse(239))
    fraction = pi - (3 << bits)
    fraction >>= 64
    return [(fraction >> (32 * (count - 1 - i))) & 0xFFFFFFFF for i in range(count)]


words = pi_hex_words(18 + 4 * 256)
assert words[0] == 0x243F6A88


class Blowfish:
    def __init__(self, key):
        self.p = list(words[:18])
        self.s = [list(words[18 + 256 * i: 18 + 256 * (i + 1)]) for i in range(4)]
        j = 0
        for i in range(18):
            data = 0
            for _ in range(4):
                data = ((data << 8) | key[j]) & 0xFFFFFFFF
                j = (j + 1) % len(key)
            self.p[i] ^= data
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self.encrypt_words(left, right)
            self.p[i], self.p[i + 1] = left, right
        for box in self.s:
            for i in range(0, 256, 2):
                left, right = self.encrypt_words(left, right)
                box[i], box[i + 1] = left, right

    def f(self, x):
        a, b, c, d = (x >> 24) & 255, (x >> 16) & 255, (x >> 8) & 255, x & 255
        return ((((self.s[0][a] + self.s[1][b]) & 0xFFFFFFFF) ^ self.s[2][c]) + self.s[3][d]) & 0xFFFFFFFF

    def encrypt_words(self, left, right):
        for i in range(16):
            left ^= self.p[i]
            right ^= self.f(left)
            left, right = right, left
        left, right = right, left
        right ^= self.p[16]
        left ^= self.p[17]
        return left, right


ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def memory_block_base64(data):
    value = int.from_bytes(data, "little")
    num_chars = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(ALPHABET[(value >> (6 * i)) & 63] for i in range(num_chars))


def encrypt(text, key):
    cipher = Blowfish(key.encode("utf-8")[:72])
    data = text.encode("utf-8") + b"\0"
    pad = 8 - len(data) % 8
    data += bytes([pad]) * pad
    out = bytearray()
    for i in range(0, len(data), 8):
        left = int.from_bytes(data[i:i + 4], "little")
        right = int.from_bytes(data[i + 4:i + 8], "little")
        left, right = cipher.encrypt_words(left, right)
        out += left.to_bytes(4, "little") + right.to_bytes(4, "little")
    return memory_block_base64(bytes(out))


# Blowfish's published test vector (key 0 x 8, plain 0 x 8 -> 4EF99745 6198DD78), big-endian words.
assert Blowfish(bytes(8)).encrypt_words(0, 0) == (0x4EF99745, 0x6198DD78)

blowfish_cases = [
    ("", "key"),
    ("hello", "key"),
    ("exactly seven", "secret"),
    ("a text of more than sixteen bytes", "another key"),
    ("\u00e4\u00f6\u00fc \u20ac", "k\u00e9y"),
    ("key of 80 bytes", "k" * 80),
]

with open(os.path.join(here, "blowfish_ecb.txt"), "w", encoding="utf-8") as f:
    f.write("# text<TAB>key<TAB>String.encrypt result; made by make_reference_values.py\n")
    for text, key in blowfish_cases:
        f.write(f"{text}\t{key}\t{encrypt(text, key)}\n")

# ---------------------------------------------------------------------------------------------
def iso_ms(text):
    d = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    if d.tzinfo is None:
        d = d.replace(tzinfo=datetime.timezone.utc)
    return (d - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)) // datetime.timedelta(milliseconds=1)


iso_cases = [
    "1970-01-01T00:00:00Z",
    "1970-01-01T00:00:00.000Z",
    "2026-12-28T18:05:30Z",
    "2026-12-28T18:05:30.250Z",
    "2026-12-28T18:05:30+02:00",
    "2026-12-28T18:05:30-05:30",
    "2000-02-29T23:59:59.999Z",
    "1999-12-31",
    "1965-07-04T12:00:00Z",
]

with open(os.path.join(here, "iso8601.txt"), "w", encoding="utf-8") as f:
    f.write("# ISO 8601 text<TAB>milliseconds since 1970 UTC; made by make_reference_values.py\n")
    for text in iso_cases:
        f.write(f"{text}\t{iso_ms(text)}\n")
