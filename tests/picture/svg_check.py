#!/usr/bin/python3
"""Looks at surveyline-dump's map pictures as a person would: each SVG must be well-formed
XML; its features, labels, scale bar and north arrow must be where the coordinates put them;
rendered to PNG (rsvg-convert, chromium), ink must be where the features are.

usage: svg_check.py [--render DIR] [--expect EXPECT.json] SVG...
EXPECT (one SVG then): {"points": [[name, east, north]...], "segments": [[e0, n0, e1, n1]...],
"zone": 9 or null, "labels": [text...]}.  Exit 0 all good, 1 a fault (printed), 77 a renderer
or module missing (printed, the rest checked)."""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
faults = []
missing = []


def fault(svg, what):
    faults.append(f"{os.path.basename(svg)}: {what}")


def em_width(text):
    return sum(0.6 if ord(c) < 0x100 or 0xFF61 <= ord(c) <= 0xFF9F else 1.0 for c in text)


def group(root, ident):
    for g in root.iter():
        if g.get("id") == ident:
            return g
    return None


def rotation(element):
    m = re.match(r"rotate\(([-0-9.e]+)", element.get("transform", ""))
    return float(m.group(1)) if m else 0.0


def path_vertices(d):
    """The absolute vertices of a path of M, l, h, v, z commands (the features' own form)."""
    out = []
    x = y = 0.0
    for command, args in re.findall(r"([MLlhvz])([^MLlhvz]*)", d):
        nums = [float(n) for n in re.findall(r"-?[0-9.]+(?:e-?\d+)?", args)]
        if command in "ML":
            for i in range(0, len(nums), 2):
                x, y = nums[i], nums[i + 1]
                out.append((x, y))
        elif command == "l":
            for i in range(0, len(nums), 2):
                x, y = x + nums[i], y + nums[i + 1]
                out.append((x, y))
        elif command == "h":
            x += nums[0]
        elif command == "v":
            y += nums[0]
    return out


def corners(box):
    cx, cy, hw, hh, a = box
    ux, uy = math.cos(math.radians(a)), math.sin(math.radians(a))
    vx, vy = -uy, ux
    return [(cx + sx * hw * ux + sy * hh * vx, cy + sx * hw * uy + sy * hh * vy)
            for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]


def overlap(a, b):
    p, q = corners(a), corners(b)
    for poly in (p, q):
        for i in range(4):
            (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % 4]
            nx, ny = -(y1 - y0), x1 - x0
            pp = [x * nx + y * ny for x, y in p]
            qq = [x * nx + y * ny for x, y in q]
            if max(pp) <= min(qq) + 1e-6 or max(qq) <= min(pp) + 1e-6:
                return False
    return True


def read_picture(svg):
    tree = ET.parse(svg)  # raises on a file that is not well-formed
    root = tree.getroot()
    if root.tag != NS + "svg" or root.get("version") != "1.1":
        fault(svg, "root is not an SVG 1.1 svg element")
    return root


def grid_fit(svg, root):
    """Picture x from easting and y from northing, as the grid's own labels say."""
    east, north = [], []
    for t in group(root, "grid-labels").iter(NS + "text"):
        axis, value = t.text.split(" ", 1)
        if t.get("text-anchor") == "middle":
            east.append((float(value), float(t.get("x"))))
        else:
            north.append((float(value), float(t.get("y")) - 4.0))
    if len(east) < 2 or len(north) < 2:
        fault(svg, "fewer than two grid lines each way")
        return None

    def line(pairs):
        (v0, p0), (v1, p1) = pairs[0], pairs[-1]
        a = (p1 - p0) / (v1 - v0)
        return a, p0 - a * v0

    (a, b), (c, d) = line(east), line(north)
    for v, p in east:
        if abs(a * v + b - p) > 0.15:
            fault(svg, f"grid line E {v} off its place by {a * v + b - p:.2f}")
    if not (a > 0 and c < 0 and abs(a + c) <= 1e-3 * a):
        fault(svg, f"not north up and true to scale: x per metre {a}, y per metre {c}")
    return a, b, c, d


def check_expected(svg, root, fit, expect):
    a, b, c, d = fit
    at = lambda e, n: (a * e + b, c * n + d)  # noqa: E731
    vertices = []
    for p in group(root, "features").iter(NS + "path"):
        vertices += [(x / 10.0, y / 10.0) for x, y in path_vertices(p.get("d"))]
    for name, e, n in expect.get("points", []):
        x, y = at(e, n)
        if not any(abs(x - vx) <= 0.15 and abs(y - vy) <= 0.15 for vx, vy in vertices):
            fault(svg, f"no vertex where {name} ({e}, {n}) belongs, at ({x:.1f}, {y:.1f})")
    labels = []
    font = float(group(root, "labels").get("font-size")) if group(root, "labels") is not None else 12.0
    for t in (group(root, "labels") or []):
        angle = rotation(t)
        x, y = float(t.get("x")), float(t.get("y"))
        # The box's centre lies 0.35 em above the baseline, across the turned text.
        cx, cy = x + math.sin(math.radians(angle)) * 0.35 * font, y - math.cos(math.radians(angle)) * 0.35 * font
        labels.append((t.text, (cx, cy, em_width(t.text) * font / 2, font / 2, angle)))
    for i in range(len(labels)):
        for j in range(i + 1, len(labels)):
            if overlap(labels[i][1], labels[j][1]):
                fault(svg, f"labels {labels[i][0]!r} and {labels[j][0]!r} overlap")
    texts = [t for t, _ in labels]
    for name, e, n in expect.get("points", []):
        if texts.count(name) != 1:
            fault(svg, f"{name} labelled {texts.count(name)} times")
            continue
        x, y = at(e, n)
        box = labels[texts.index(name)][1]
        if math.hypot(box[0] - x, box[1] - y) > box[2] + 2.5 * font:
            fault(svg, f"{name}'s label far from its point")
    for text in expect.get("labels", []):
        if texts.count(text) != 1:
            fault(svg, f"label {text!r} shown {texts.count(text)} times")
    # Scale bar: its two halves as long as the length it names, at the grid's scale.
    bar = group(root, "scale-bar")
    width = sum(float(r.get("width")) for r in bar.iter(NS + "rect"))
    value, unit = bar.find(NS + "text").text.split()
    metres = float(value) * (1000.0 if unit == "km" else 1.0)
    if abs(width - metres * a) > 0.05:
        fault(svg, f"scale bar {width:.2f} px for {metres} m, the grid says {metres * a:.2f}")
    if f"{float(value):g}"[0] not in "125" or f"{float(value):g}".strip("0.")[1:].strip("0"):
        fault(svg, f"scale bar length {value} is not round")
    # North arrow: grid north straight up; true north turned by the convergence at the centre.
    arrows = [g for g in group(root, "north-arrow") if g.tag == NS + "g"]
    grid_line = arrows[0].find(NS + "line")
    if rotation(arrows[0]) != 0.0 or grid_line.get("x1") != grid_line.get("x2") or \
            float(grid_line.get("y2")) >= float(grid_line.get("y1")):
        fault(svg, "grid north arrow not straight up")
    zone = expect.get("zone")
    if zone:
        try:
            import pyproj
        except ImportError:
            missing.append("python3-pyproj (convergence not checked)")
            return
        frame = group(root, "grid").find(NS + "rect")
        cx = float(frame.get("x")) + float(frame.get("width")) / 2
        cy = float(frame.get("y")) + float(frame.get("height")) / 2
        e, n = (cx - b) / a, (cy - d) / c
        plane = pyproj.CRS.from_epsg(6668 + zone)
        lon, lat = pyproj.Transformer.from_crs(plane, "EPSG:6668", always_xy=False).transform(n, e)
        factors = pyproj.Proj(plane).get_factors(lat, lon)
        want = -factors.meridian_convergence
        if len(arrows) < 2 or abs(rotation(arrows[1]) - want) > 1e-4:
            fault(svg, f"true north turned {rotation(arrows[1]) if len(arrows) > 1 else None}, PROJ says {want:.6f}")


def ink_checks(svg, png, root, fit, expect, renderer):
    from PIL import Image
    image = Image.open(png).convert("RGB")
    px = image.load()
    w, h = image.size

    def inked(x, y, test, r=2):
        for dx in range(-r, r + 1):
            for dy in range(-r, r + 1):
                xi, yi = int(round(x)) + dx, int(round(y)) + dy
                if 0 <= xi < w and 0 <= yi < h and test(px[xi, yi]):
                    return True
        return False

    def feature_ink(p):
        return max(p) - min(p) > 60 or max(p) < 90  # coloured strokes or dark points

    vertices = []
    for p in group(root, "features").iter(NS + "path"):
        vertices += [(x / 10.0, y / 10.0) for x, y in path_vertices(p.get("d"))]
    step = max(1, len(vertices) // 200)
    bare = [v for v in vertices[::step] if not inked(v[0], v[1], feature_ink)]
    if bare:
        fault(svg, f"{renderer}: no ink at {len(bare)} of {len(vertices[::step])} vertices, e.g. {bare[0]}")
    if not expect or not fit:
        return
    a, b, c, d = fit
    segments = [((a * e0 + b, c * n0 + d), (a * e1 + b, c * n1 + d)) for e0, n0, e1, n1 in expect.get("segments", [])]
    red = lambda p: p[0] > 150 and p[1] < 120 and p[2] < 120  # noqa: E731
    for (x0, y0), (x1, y1) in segments:
        samples = [(x0 + (x1 - x0) * k / 20, y0 + (y1 - y0) * k / 20) for k in range(2, 19)]
        hits = sum(1 for x, y in samples if inked(x, y, red, 1))
        if hits < len(samples) - 3:  # a label may cover a sample or two
            fault(svg, f"{renderer}: the line ({x0:.0f},{y0:.0f})-({x1:.0f},{y1:.0f}) has ink at {hits} of {len(samples)}")

    def distance(x, y, s):
        (x0, y0), (x1, y1) = s
        L = (x1 - x0) ** 2 + (y1 - y0) ** 2
        t = max(0.0, min(1.0, ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / L)) if L else 0.0
        return math.hypot(x - x0 - t * (x1 - x0), y - y0 - t * (y1 - y0))

    frame = group(root, "grid").find(NS + "rect")
    fx, fy = float(frame.get("x")), float(frame.get("y"))
    stray = 0
    for gx in range(int(fx) + 5, int(fx + float(frame.get("width"))) - 5, 17):
        for gy in range(int(fy) + 5, int(fy + float(frame.get("height"))) - 5, 17):
            if segments and min(distance(gx, gy, s) for s in segments) > 12 and red(px[gx, gy]):
                stray += 1
    if stray:
        fault(svg, f"{renderer}: red ink at {stray} places away from every line")


def render(svg, out_dir, root):
    width, height = math.ceil(float(root.get("width"))), math.ceil(float(root.get("height")))
    base = os.path.join(out_dir, os.path.splitext(os.path.basename(svg))[0])
    pngs = []
    if shutil.which("rsvg-convert"):
        subprocess.run(["rsvg-convert", "-o", base + ".rsvg.png", svg], check=True)
        pngs.append(("rsvg-convert", base + ".rsvg.png"))
    else:
        missing.append("rsvg-convert (librsvg2-bin)")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium:
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        "--force-device-scale-factor=1", f"--window-size={width},{height}",
                        f"--screenshot={base}.chromium.png", "file://" + os.path.abspath(svg)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        pngs.append(("chromium", base + ".chromium.png"))
    else:
        missing.append("chromium")
    return pngs


def main(argv):
    render_dir, expect = None, None
    while argv and argv[0].startswith("--"):
        if argv[0] == "--render":
            render_dir, argv = argv[1], argv[2:]
        elif argv[0] == "--expect":
            with open(argv[1], encoding="utf-8") as f:
                expect = json.load(f)
            argv = argv[2:]
    for svg in argv:
        try:
            root = read_picture(svg)
        except ET.ParseError as e:
            fault(svg, f"not well-formed XML: {e}")
            continue
        fit = grid_fit(svg, root)
        if fit and expect:
            check_expected(svg, root, fit, expect)
        if render_dir:
            try:
                import PIL  # noqa: F401
            except ImportError:
                missing.append("python3-pil")
                continue
            for renderer, png in render(svg, render_dir, root):
                ink_checks(svg, png, root, fit, expect, renderer)
    for f in faults:
        print(f)
    if faults:
        return 1
    if missing:
        print("not checked, missing: " + ", ".join(sorted(set(missing))))
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
