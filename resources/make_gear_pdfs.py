#!/usr/bin/env python3
"""Writes the two gear pictures of the settings button, Setting.pdf (light
appearance) and DMSetting.pdf (dark appearance): one 20 x 20 point page each,
a vector gear with eight teeth and a round hole.

    python3 resources/make_gear_pdfs.py resources
"""
import math
import os
import sys

SIZE = 20.0
CENTER = SIZE / 2
TEETH = 8
OUTER = 8.6   # tip radius
ROOT = 6.6    # radius between the teeth
HOLE = 2.7    # radius of the hole
TIP_HALF = 0.16   # half of a tooth's angular width at the tip (fraction of pitch)
ROOT_HALF = 0.24  # ... and at its root


def gear_path():
    ops = []
    pitch = 2 * math.pi / TEETH
    points = []
    for i in range(TEETH):
        a = i * pitch
        for frac, r in ((-ROOT_HALF, ROOT), (-TIP_HALF, OUTER), (TIP_HALF, OUTER),
                        (ROOT_HALF, ROOT)):
            ang = a + frac * pitch
            points.append((CENTER + r * math.cos(ang), CENTER + r * math.sin(ang)))
    x, y = points[0]
    ops.append(f"{x:.3f} {y:.3f} m")
    for x, y in points[1:]:
        ops.append(f"{x:.3f} {y:.3f} l")
    ops.append("h")
    # The hole: a circle from four Bezier quarter arcs.
    k = 0.5523 * HOLE
    c = CENTER
    ops.append(f"{c + HOLE:.3f} {c:.3f} m")
    ops.append(f"{c + HOLE:.3f} {c + k:.3f} {c + k:.3f} {c + HOLE:.3f} {c:.3f} {c + HOLE:.3f} c")
    ops.append(f"{c - k:.3f} {c + HOLE:.3f} {c - HOLE:.3f} {c + k:.3f} {c - HOLE:.3f} {c:.3f} c")
    ops.append(f"{c - HOLE:.3f} {c - k:.3f} {c - k:.3f} {c - HOLE:.3f} {c:.3f} {c - HOLE:.3f} c")
    ops.append(f"{c + k:.3f} {c - HOLE:.3f} {c + HOLE:.3f} {c - k:.3f} {c + HOLE:.3f} {c:.3f} c")
    ops.append("h")
    return "\n".join(ops)


def pdf(rgb):
    r, g, b = (v / 255 for v in rgb)
    content = f"{r:.3f} {g:.3f} {b:.3f} rg\n{gear_path()}\nf*\n".encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R "
        b"/Resources << >> >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode()
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "Setting.pdf"), "wb") as f:
        f.write(pdf((0x6E, 0x6E, 0x73)))   # light appearance: a dark grey gear
    with open(os.path.join(folder, "DMSetting.pdf"), "wb") as f:
        f.write(pdf((0xC8, 0xC8, 0xCC)))   # dark appearance: a light grey gear


if __name__ == "__main__":
    main()
