#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the seed corpus of every fuzz target that runs the program's own
procedures, made here from the formats' layouts (nothing downloaded):
    python3 fuzz/seeds.py OUTDIR
OUTDIR/<target>/ receives a few small inputs per target."""
import gzip
import io
import os
import struct
import sys
import wave
import zipfile

out = sys.argv[1]


def put(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# --- container: mode byte, wanted name, program file
def archive(member, data):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(member, data)
    return b.getvalue()


def container(entries, image=b"\x7fELF\xff\x00ZokI-image-"):
    body = image + b"\xff"
    for name, data in entries:
        body += data + struct.pack("<I", len(data)) + b"\x00" + name
    return body + b"ZokI"


def lookup(name, program):
    return bytes([(len(name) % 16) << 1]) + name + program


shipped = [(b"pelmora.bpz", archive("PELMORA.BMP", b"BM" + bytes(60))),
           (b"click.wvz", archive("CLICK.WAV", b"RIFF")),
           (b"1.mdz", archive("1.MID", b"MThd")), (b"35.mdz", b"")]
put("container", "found-last", lookup(b"35.mdz", container(shipped)))
put("container", "found-first", lookup(b"PelMora.BPZ", container(shipped)))
put("container", "twelve", lookup(b"abcdefgh.mdz", container([(b"abcdefgh.mdz", b"x" * 40)])))
put("container", "thirteen", lookup(b"a.mdz", container([(b"abcdefghi.mdz", b"x")])))
put("container", "twice", lookup(b"1.mdz", container([(b"1.mdz", b"first"), (b"1.mdz", b"second")])))
put("container", "missing", lookup(b"2.mdz", container(shipped)))
put("container", "no-magic", lookup(b"1.mdz", container(shipped)[:-1]))
put("container", "long-length", lookup(b"1.mdz", b"\xff" + b"\x00\x01\x00\x00\x00" + b"1.mdz" + b"ZokI"))
put("container", "list", b"\x01" + container(shipped))
put("container", "list-eleven", b"\x01" + container([(b"%d.mdz" % i, b"ab") for i in range(11)]))

# --- playlist: playlist.dat, 0x00, playname.dat
crlf = lambda lines: b"".join(l + b"\r\n" for l in lines)
order = [b"%d,0" % k for k in range(1, 36)]
names = [b"Song # %d" % k for k in range(1, 36)]
put("playlist", "default", crlf([b"1"] + order) + b"\x00" + crlf(names))
shuffled = [b"%d,%d" % ((k * 17) % 35 + 1, k % 2) for k in range(35)]
put("playlist", "shuffled", crlf([b"12"] + shuffled) + b"\x00" + crlf([b"a, \"quoted\" name"] + names[1:]))
put("playlist", "lf-only", b"\n".join([b" 3"] + order) + b"\x00" + b"\n".join(names))
put("playlist", "odd-values", crlf([b"99", b"0,7", b"1.5,1", b"-3,0", b"36,2"] + order[4:]) + b"\x00" + crlf(names))
put("playlist", "short", crlf([b"1"] + order[:20]) + b"\x00" + crlf(names))
put("playlist", "not-number", crlf([b"1", b"x,0"] + order[1:]) + b"\x00" + crlf(names))
put("playlist", "no-names", crlf([b"1"] + order))

# --- keys: a script of steps (see fuzz_keys.cpp)
put("keys", "chars", bytes([0, ord("a"), 0, 8, 0, 27, 0, ord("_"), 0, 17, 2, 2, 2, 2, 2]))
put("keys", "extended", bytes([1, 4, 1, 10, 1, 11, 1, 0, 1, 26, 2, 2, 6, 6]))
put("keys", "sdl", bytes([3, 0x52 | 0x80, 0, 3, ord("q"), 1, 3, 0x62 | 0x80, 0, 3, 27, 0, 2, 2, 2, 2]))
put("keys", "text", bytes([4, 5]) + "h\u00e9\u20ac!".encode() + bytes([5, 6]) + b"a\xe9\x80\x81 *" + bytes([6, 6, 6]))
put("keys", "full", bytes([0, 65]) * 50 + bytes([6, 2]))

# --- text: width byte, then the text
for i, t in enumerate([b"_1play _1stop _1name", b"~2Okay", b"~501", b"~~1__~a_", b"a,,b,", b"x,",
                       b"abcdefghijklmn~2\x7f", "caf\u00e9 \u20ac".encode("cp1252"), bytes(range(128, 160))]):
    put("text", "t%d" % i, bytes([(i * 5) % 256]) + t)

# --- wipe: a comma list
for i, t in enumerate([b"a,b", b"1.mdz,1.mid,", b"link,dirlink,dangling,second", b"a,,b", b"dir", b"missing",
                       b"..,.", b" ,-,\xe9t\xe9.wav"]):
    put("wipe", "w%d" % i, t)


# --- wave: small sounds in the formats SDL reads
def wav(rate, channels, width, frames):
    b = io.BytesIO()
    with wave.open(b, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes((i * 37) % 256 for i in range(frames * channels * width)))
    return b.getvalue()


put("wave", "u8-mono-8000", wav(8000, 1, 1, 200))
put("wave", "s16-stereo-44100", wav(44100, 2, 2, 100))
put("wave", "s16-mono-22050", wav(22050, 1, 2, 150))
put("wave", "s24-stereo-11025", wav(11025, 2, 3, 50))
put("wave", "s32-mono-48000", wav(48000, 1, 4, 50))
fmt = struct.pack("<HHIIHH", 3, 1, 16000, 64000, 4, 32)  # IEEE float
data = struct.pack("<%df" % 64, *[(i % 16) / 16.0 - 0.5 for i in range(64)])
put("wave", "float", b"RIFF" + struct.pack("<I", 4 + 24 + 8 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) +
    fmt + b"data" + struct.pack("<I", len(data)) + data)


# --- psf: console fonts of both versions, plain and compressed
def psf1(count, height, table):
    body = bytes([0x36, 0x04, (1 if count == 512 else 0) | (2 if table else 0), height])
    body += bytes((g * 7 + r) % 256 for g in range(count) for r in range(height))
    if table:
        for g in range(count):
            body += struct.pack("<H", g) + (b"\xfe\xff" + struct.pack("<H", 0x300 + g) if g == 65 else b"") + b"\xff\xff"
    return body


def psf2(count, width, height, table):
    row = (width + 7) // 8
    body = struct.pack("<IIIIIIII", 0x864AB572, 0, 32, 1 if table else 0, count, row * height, height, width)
    body += bytes((g + r) % 256 for g in range(count) for r in range(row * height))
    if table:
        for g in range(count):
            body += chr(g if g < 128 else 0x100 + g).encode() + (b"\xfe" + "e\u0301".encode() if g == 101 else b"") + b"\xff"
    return body


put("psf", "psf1-256", psf1(256, 8, False))
put("psf", "psf1-512-table", psf1(512, 4, True))
put("psf", "psf2-table", psf2(256, 12, 6, True))
put("psf", "psf2-gz", gzip.compress(psf2(64, 8, 8, False)))
put("psf", "psf1-gz", gzip.compress(psf1(256, 16, True)))
