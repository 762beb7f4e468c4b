#!/usr/bin/env python3
"""Writes the small valid seed files of the fuzz corpora (fuzz/corpus/<target>/)."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def header(shape_type, file_length_words, box=(136.7, 35.3, 136.8, 35.4)):
    h = struct.pack(">7i", 9994, 0, 0, 0, 0, 0, file_length_words)
    h += struct.pack("<2i", 1000, shape_type)
    h += struct.pack("<8d", box[0], box[1], box[2], box[3], 0, 0, 0, 0)
    return h


def line_content(shape_type, parts, points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    c = struct.pack("<i4d2i", shape_type, min(xs), min(ys), max(xs), max(ys), len(parts), len(points))
    c += struct.pack("<%di" % len(parts), *parts)
    for x, y in points:
        c += struct.pack("<2d", x, y)
    return c


def layer(shape_type, contents):
    body = b""
    index = b""
    offset = 50
    for n, c in enumerate(contents, 1):
        words = len(c) // 2
        body += struct.pack(">2i", n, words) + c
        index += struct.pack(">2i", offset, words)
        offset += 4 + words
    shp = header(shape_type, 50 + len(body) // 2) + body
    shx = header(shape_type, 50 + len(index) // 2) + index
    return shp, shx


def dbf(fields, rows, deleted=()):
    row_bytes = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = struct.pack("<4BiHH", 3, 126, 12, 13, len(rows), header_length, row_bytes)
    out += bytes(17) + b"\x13" + bytes(2)
    for name, kind, width, decimals in fields:
        d = name.encode().ljust(11, b"\0") + kind.encode() + bytes(4) + bytes([width, decimals]) + bytes(14)
        out += d
    out += b"\x0d"
    for r, row in enumerate(rows):
        out += b"*" if r in deleted else b" "
        for (name, kind, width, decimals), value in zip(fields, row):
            v = value.encode("cp932")
            out += v.rjust(width) if kind in "NF" else v.ljust(width)
    return out + b"\x1a"


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    line = [(136.7534, 35.3986), (136.7535, 35.3987)]
    square = [(0.0, 0.0), (0.0, 1.0), (1.0, 1.0), (1.0, 0.0), (0.0, 0.0)]
    two_parts = [(0, 0), (1, 1), (2, 0), (5, 5), (6, 6)]
    seeds = {
        "empty_polyline": layer(3, []),
        "polylines": layer(3, [line_content(3, [0], line), line_content(3, [0, 3], two_parts)]),
        "polygon": layer(5, [line_content(5, [0], square)]),
        "points": layer(1, [struct.pack("<i2d", 1, 1.5, 2.5), struct.pack("<i2d", 1, -3.0, 4.0)]),
        # Null shapes among points and at the start of polylines, and records padded
        # beyond their shape (stepping by content length).
        "points_with_nulls": layer(1, [struct.pack("<i2d", 1, 1.5, 2.5), struct.pack("<i", 0),
                                       struct.pack("<i2d", 1, -3.0, 4.0)]),
        "null_first_polylines": layer(3, [struct.pack("<i", 0) + bytes(4), line_content(3, [0], line)]),
        "padded_polygons": layer(5, [line_content(5, [0], square) + bytes(4), line_content(5, [0], square) + b"pad!"]),
        "null_layer": layer(0, [struct.pack("<i", 0), struct.pack("<i", 0)]),
    }
    for name, (shp, shx) in seeds.items():
        put("fuzz_main_file", name + ".shp", shp)
        put("fuzz_index_file", name + ".shx", shx)

    fields = [("ID", "N", 10, 0), ("S_KIJYUN", "C", 20, 0), ("S_HEIKIN", "N", 16, 10),
              ("HENCYO", "N", 12, 3), ("USER", "C", 20, 0)]
    put("fuzz_dbf_file", "empty.dbf", dbf(fields, []))
    put("fuzz_dbf_file", "rows.dbf", dbf(fields, [
        ["1", "4B241", "-12.3456789012", "52.700", "a"],
        ["2", "gone", "0.0000000000", "0.000", "b"],
        ["3", "基準点", "1.5000000000", "-7.125", "測量"]], deleted=(1,)))

    put("fuzz_attribute", "driver_line", b"\x00S_KIJYUN=4B241\tS_HEIKIN=-12.345\tE_KIJYUN=4B242\t"
        b"E_HEIKIN=167.5\tHENCYO=52.690\tKYUMEN=52.689\tUSER=a")
    put("fuzz_attribute", "edit_no_id", b"\x03ID=9\tS_KIJYUN=X\t\tUSER=b=c\t HENCYO=1e3")
    put("fuzz_attribute", "repeated_key", b"\x04S_KIJYUN=A\ts_kijyun=B\tKYUMEN=&HFF")

    for n, text in enumerate([b"12.5", b"-1.5e3", b" 1 2 . 5 D-2", b"&HFF", b"&O17", b"0.0000001", b"1e308"]):
        put("fuzz_read_number", "n%d" % n, text)

    # First byte: bit 0 longitude, the rest the zone; then the angle's text.
    for n, text in enumerate([b"\x0e35.3986548609", b"\x0f136.7528766", "\x0e35°23'55.1575\"".encode(),
                              "\x0e35度23分55.1575秒".encode(), "\x0f136°45′10.356″".encode(),
                              b"\x0e35d23m55.1575s", b"\x0e35:23:55.1575", b"\x0e352355.1575",
                              b"\x0f1364510.356", b"\x0e353.98", b"\x0e-35:60"]):
        put("fuzz_angle_text", "a%d" % n, text)

    put("fuzz_sima_file", "job.sim", "\r\n".join([
        "G00,01,現場,", "Z00,座標データ,", "A00,", "A01,1,T1,-66636.019,-37586.362,12.3,",
        "A01, 2 , T2 ,-66645.173,-37534.481,,", "A01,3,,-66690.412,-37541.220,,", "A99,",
        "D00,1,1番地,1,", "B01,1,T1,", "B01,2,T2,", "B01,3,,", "B01,1,T1,", "D99,", ""]).encode("cp932"))
    put("fuzz_sima_file", "faults.sim", b"A01,1,a,0,\nB01,1,\nD00,1,\nB01,,\nC00,x,\nD00,2,\nA01,1,b,1e999,0,\n")


if __name__ == "__main__":
    sys.exit(main())
