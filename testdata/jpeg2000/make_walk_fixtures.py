#!/usr/bin/env python3
# Writes the code streams of this folder whose tile-parts end where the
# reader's walk of them used to stop early (README.md lists them):
#   python3 testdata/jpeg2000/make_walk_fixtures.py
# Each is put together marker by marker: SOC, SIZ of one gray component in
# one tile, COD of one resolution in code-blocks of 64 x 64 without
# precincts, QCD without quantization, then tile-parts. Most carry, after
# the place where the walk stopped, a tile-part whose COD asks for
# precincts of 2 x 2 samples, which OpenJPEG sets up by the million when it
# reads on.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

SOC, SOD, EOC = b"\xff\x4f", b"\xff\x93", b"\xff\xd9"


def segment(marker, body):
    return struct.pack(">HH", marker, len(body) + 2) + body


def siz(size):
    body = struct.pack(">H8IH", 0, size, size, 0, 0, size, size, 0, 0, 1) + bytes([7, 1, 1])
    return segment(0xFF51, body)


def cod(precincts=b"", levels=0):
    style = 1 if precincts else 0
    return segment(0xFF52, bytes([style, 0, 0, 1, 0, levels, 4, 4, 0, 1]) + precincts)


QCD = segment(0xFF5C, bytes([0x40, 9 << 3]))
COD_2X2 = cod(b"\x11")
COM = segment(0xFF64, b"\x00\x01walk")


def main_header(size):
    return SOC + siz(size) + cod() + QCD


def sot(psot, tile=0, part=0, parts=0, length=10):
    return struct.pack(">HHHIBB", 0xFF90, length, tile, psot, part, parts)


def tile_part(header=b"", data=b"\x00", part=0, tile=0):
    return sot(12 + len(header) + 2 + len(data), tile, part) + header + SOD + data


def padded(head, tail, total):
    """head, a tile-part of zeros filling the stream to total bytes, tail."""
    fill = total - len(head) - len(tail) - len(tile_part(COD_2X2, b""))
    assert fill >= 1, (total, fill)
    return head + tile_part(COD_2X2, bytes(fill), part=1) + tail


def jp2(codestream, size, box_bytes):
    """A JP2 file whose code stream box holds only box_bytes of the code stream."""

    def box(kind, body):
        return struct.pack(">I", len(body) + 8) + kind + body

    ihdr = struct.pack(">IIH", size, size, 1) + bytes([7, 7, 0, 0])
    colr = bytes([1, 0, 0]) + struct.pack(">I", 17)
    head = box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 \0\0\0\0jp2 ")
    head += box(b"jp2h", box(b"ihdr", ihdr) + box(b"colr", colr))
    return head + struct.pack(">I", box_bytes + 8) + b"jp2c" + codestream


def fixtures():
    m = main_header(2048)
    bomb = tile_part(COD_2X2, b"\x00", part=1)
    first = tile_part()
    empty = sot(12) + SOD
    yield "empty-tile-part-then-precincts-2x2.j2k", padded(main_header(4096) + empty, EOC, 128)
    yield "empty-tile-part-then-precincts-2x2-on-8192.j2k", padded(main_header(8192) + empty, EOC, 700)
    yield "jp2-box-ends-before-precincts-2x2.jp2", jp2(m + first + bomb + EOC, 2048, len(m + first))
    yield "tile-part-header-fills-psot.j2k", m + sot(12 + len(COM)) + COM + SOD + bomb + EOC
    yield "empty-tile-part-without-sod.j2k", m + sot(12) + COD_2X2 + SOD + b"\x00" + EOC
    yield "sot-cut-short.j2k", m + first + sot(20)[:8]
    yield "sot-segment-of-12-bytes.j2k", m + sot(16, length=12) + b"\x00\x00" + SOD + bomb + EOC
    yield "psot-13.j2k", m + sot(13) + SOD + bomb + EOC
    yield "psot-past-the-end.j2k", m + sot(200) + SOD + b"\x00" * 4 + bomb + EOC
    yield "tile-outside-the-grid.j2k", m + first + tile_part(tile=1) + bomb + EOC
    yield "segment-overruns-tile-part.j2k", m + sot(12 + len(COM) - 1) + COM + SOD + bomb + EOC
    yield "bad-cod-in-tile-part.j2k", m + tile_part(cod(levels=40)) + bomb + EOC
    yield "junk-after-tile-part.j2k", m + first + COD_2X2 + bomb + EOC
    # The last tile-part (Psot 0) holds the rest of the stream: the decoder
    # takes what follows it as its data, and the picture reads.
    yield "last-tile-part-holds-the-rest.j2k", main_header(256) + sot(0) + SOD + b"\x00" + bomb + EOC


def main():
    for name, data in fixtures():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print("%-52s %5d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
