#!/usr/bin/env python3
"""Draws Brevado's pictures and writes them in their file formats.

    python3 game/pictures/generate.py [--preview DIR]
    python3 game/pictures/generate.py --check

Writes, next to this script:
  out/1.wmf .. out/4.wmf  the reel pictures (placeable Windows metafiles):
                          1 coins, 2 cherries, 3 a lucky seven, 4 a hand with a bag of money
  out/fon.jpg             the picture the reels show between spins (65 x 57)
  ../res/back.jpg         the back picture stored in the program (red stars on black, 65 x 57)
  ../res/picicon.bmp      the About box's picture: a white italic serif "B" on black, 50 x 50, 24 bit
  ../res/trefoil.ico      the program icon: a black disc with three yellow sectors
  ../res/question.ico     the game window's icon: a green disc with a white question mark
  ../res/hand.cur         the pointing hand over PLAY! and r e s e t (hot spot 12, 1)
  ../res/bigx.cur         the large X over Exit (hot spot 0, 0)

The metafiles are written record by record; raster pictures are drawn by the small
supersampling rasterizer below. ImageMagick's convert renders the letters (as grey masks)
and encodes the JPEG files. With --preview, PNG previews of everything go to DIR.
With --check nothing is written: the exit status is 1 when the metafiles in out/ are not
what the drawing code here makes (they are written by this script alone, byte for byte).
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "out")
RES = os.path.join(HERE, "..", "res")

# ---------------------------------------------------------------------------------------------
# Geometry helpers


def bezier(p0, p1, p2, p3, steps=16):
    """Points of a cubic Bezier curve, without its first point."""
    pts = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        x = u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0]
        y = u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]
        pts.append((x, y))
    return pts


def path(start, *curves):
    """A closed outline from a start point and a list of segments: a point is a straight
    line to it, a triple of points is a cubic curve."""
    pts = [start]
    for seg in curves:
        if len(seg) == 3 and isinstance(seg[0], tuple):
            pts += bezier(pts[-1], seg[0], seg[1], seg[2])
        else:
            pts.append(seg)
    return pts


def star(cx, cy, outer, inner_ratio=0.382, rotation=-90.0):
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else outer * inner_ratio
        a = math.radians(rotation + i * 36)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def ellipse_points(cx, cy, rx, ry, a0=0.0, a1=360.0, steps=48):
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


def scale(pts, sx, sy=None, dx=0.0, dy=0.0):
    sy = sx if sy is None else sy
    return [(x * sx + dx, y * sy + dy) for x, y in pts]


# ---------------------------------------------------------------------------------------------
# Placeable Windows metafiles, record by record


class Metafile:
    """Collects metafile records. Every pen and brush is created once and only selected
    afterwards; playback frees the object table at the end, so nothing selected is deleted."""

    def __init__(self, width, height, inch):
        self.width, self.height, self.inch = width, height, inch
        self.records = []
        self.objects = {}
        self.pen = self.brush = None
        self.record(0x020B, 0, 0)                  # SETWINDOWORG y, x
        self.record(0x020C, height, width)         # SETWINDOWEXT y, x
        self.record(0x0102, 1)                     # SETBKMODE transparent
        self.record(0x0106, 2)                     # SETPOLYFILLMODE winding

    def record(self, function, *words):
        data = struct.pack("<%dh" % len(words), *[int(round(w)) for w in words])
        self.records.append(struct.pack("<IH", 3 + len(words), function) + data)

    def _object(self, key, function, payload):
        if key not in self.objects:
            self.objects[key] = len(self.objects)
            self.records.append(struct.pack("<IH", 3 + len(payload) // 2, function) + payload)
        return self.objects[key]

    def use(self, fill=None, line=None, width=10):
        """Selects a brush of colour `fill` (None: hollow) and a pen of colour `line`
        (None: no outline) with the given width."""
        if fill is None:
            brush = self._object(("brush", None), 0x02FC, struct.pack("<HIH", 1, 0, 0))
        else:
            brush = self._object(("brush", fill), 0x02FC, struct.pack("<HIH", 0, rgb(fill), 0))
        if line is None:
            pen = self._object(("pen", None), 0x02FA, struct.pack("<HhhI", 5, 0, 0, 0))
        else:
            pen = self._object(("pen", line, width), 0x02FA,
                               struct.pack("<HhhI", 0, int(width), 0, rgb(line)))
        if brush != self.brush:
            self.record(0x012D, brush)
            self.brush = brush
        if pen != self.pen:
            self.record(0x012D, pen)
            self.pen = pen

    def polygon(self, pts, fill=None, line=None, width=10):
        self.use(fill, line, width)
        self.record(0x0324, len(pts), *[c for p in pts for c in p])

    def polyline(self, pts, line, width=10):
        self.use(None, line, width)
        self.record(0x0325, len(pts), *[c for p in pts for c in p])

    def ellipse(self, left, top, right, bottom, fill=None, line=None, width=10):
        self.use(fill, line, width)
        self.record(0x0418, bottom, right, top, left)

    def rect(self, left, top, right, bottom, fill=None, line=None, width=10):
        self.use(fill, line, width)
        self.record(0x041B, bottom, right, top, left)

    def roundrect(self, left, top, right, bottom, rx, ry, fill=None, line=None, width=10):
        self.use(fill, line, width)
        self.record(0x061C, ry, rx, bottom, right, top, left)

    def data(self):
        body = b"".join(self.records) + struct.pack("<IH", 3, 0)  # EOF record
        words = 9 + len(body) // 2
        largest = max(struct.unpack_from("<I", r)[0] for r in self.records)
        header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, len(self.objects), largest, 0)
        place = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, self.width, self.height, self.inch, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", place):
            checksum ^= w
        return place + struct.pack("<H", checksum) + header + body


def rgb(c):
    r, g, b = c
    return r | (g << 8) | (b << 16)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# The reel pictures are 650 x 570 units at 960 units per inch: 65 x 57 pixels at 96 dpi,
# exactly the reel boxes of the game window.
W, H, INCH = 650, 570, 960


def reel_background(m, top, bottom):
    bands = 19
    for i in range(bands):
        m.rect(0, H * i // bands, W, H * (i + 1) // bands + 2, fill=mix(top, bottom, i / (bands - 1)))


GOLD = (236, 182, 38)
GOLD_DARK = (150, 98, 8)
GOLD_LIGHT = (255, 232, 132)
GOLD_SIDE = (214, 152, 30)
OUTLINE = (60, 36, 8)


def coin_stack(m, cx, base, count, rx, ry, thick):
    for i in range(count):
        y = base - i * thick
        x0, x1 = cx - rx, cx + rx
        # side of the coin: lower half ellipse joined with the upper half of the one above
        side = ellipse_points(cx, y, rx, ry, 0, 180, 24)[::-1]
        side = [(x1, y - thick)] + [(x1, y)] + side[1:-1] + [(x0, y), (x0, y - thick)]
        m.polygon(side, fill=GOLD_SIDE, line=OUTLINE, width=8)
        for k in range(1, 8):  # milled edge
            x = x0 + (x1 - x0) * k / 8
            dy = ry * math.sqrt(max(0.0, 1 - ((x - cx) / rx) ** 2))
            m.polyline([(x, y - thick + dy + 4), (x, y + dy - 4)], line=GOLD_DARK, width=6)
        m.ellipse(x0, y - thick - ry, x1, y - thick + ry, fill=GOLD, line=OUTLINE, width=8)
    top = base - count * thick
    m.ellipse(cx - rx * 0.72, top - ry * 0.72, cx + rx * 0.72, top + ry * 0.72,
              fill=None, line=GOLD_DARK, width=8)


def coin_face(m, cx, cy, r):
    m.ellipse(cx - r, cy - r, cx + r, cy + r, fill=GOLD_DARK, line=OUTLINE, width=10)
    m.ellipse(cx - r + 14, cy - r + 8, cx + r - 4, cy + r - 12, fill=GOLD, line=None)
    m.ellipse(cx - r * 0.74, cy - r * 0.74, cx + r * 0.74, cy + r * 0.74,
              fill=None, line=GOLD_DARK, width=12)
    m.polygon(star(cx, cy + 4, r * 0.5), fill=GOLD_LIGHT, line=GOLD_DARK, width=8)
    m.polyline(ellipse_points(cx, cy, r * 0.86, r * 0.86, 200, 250, 10), line=(255, 250, 210), width=14)


def picture_coins():
    m = Metafile(W, H, INCH)
    reel_background(m, (255, 253, 244), (238, 226, 196))
    m.ellipse(40, 470, 610, 545, fill=(214, 200, 160))          # shadow on the table
    coin_stack(m, 200, 500, 5, 130, 44, 44)
    coin_stack(m, 440, 505, 2, 120, 40, 44)
    coin_face(m, 450, 270, 132)
    return m


def picture_cherries():
    m = Metafile(W, H, INCH)
    reel_background(m, (255, 253, 244), (238, 226, 196))
    stem = (60, 120, 20)
    stem_dark = (30, 70, 10)
    top = (390, 70)
    # stems: two curved lines from the top to each cherry
    left_stem = [top] + bezier(top, (330, 120), (250, 200), (215, 330), 14)
    right_stem = [top] + bezier(top, (400, 170), (430, 250), (445, 360), 14)
    for s in (left_stem, right_stem):
        m.polyline(s, line=stem_dark, width=34)
        m.polyline(s, line=stem, width=20)
    # leaf
    leaf = path((395, 72), ((450, 10), (560, 10), (610, 60)), ((560, 110), (450, 120), (395, 72)))
    m.polygon(leaf, fill=(78, 168, 40), line=stem_dark, width=10)
    m.polyline([(400, 72), (500, 55), (600, 60)], line=stem_dark, width=8)
    m.ellipse(40, 470, 610, 545, fill=(214, 200, 160))
    for cx, cy, r in ((205, 395, 125), (445, 420, 125)):
        m.ellipse(cx - r, cy - r, cx + r, cy + r, fill=(150, 0, 20), line=(70, 0, 10), width=12)
        m.ellipse(cx - r + 12, cy - r + 8, cx + r - 24, cy + r - 28, fill=(214, 16, 38), line=None)
        m.ellipse(cx - r * 0.55, cy - r * 0.6, cx - r * 0.15, cy - r * 0.25, fill=(255, 200, 205))
    return m


def picture_seven():
    m = Metafile(W, H, INCH)
    reel_background(m, (255, 253, 244), (238, 226, 196))
    # a sunburst behind the seven
    for i in range(12):
        a0 = math.radians(i * 30 - 6)
        a1 = math.radians(i * 30 + 6)
        m.polygon([(325, 285), (325 + 420 * math.cos(a0), 285 + 420 * math.sin(a0)),
                   (325 + 420 * math.cos(a1), 285 + 420 * math.sin(a1))], fill=(252, 226, 150))
    seven = [(150, 60), (520, 60), (520, 140), (370, 300), (330, 400), (318, 520),
             (188, 520), (204, 390), (252, 280), (380, 156), (230, 156), (222, 196), (150, 196)]
    m.polygon(scale(seven, 1, 1, 22, 18), fill=(90, 20, 10))              # shadow
    m.polygon(seven, fill=(200, 10, 20), line=(80, 0, 0), width=18)
    inner = scale(seven, 0.84, 0.84, 335 * 0.16, 290 * 0.16)
    m.polygon(inner, fill=None, line=(255, 215, 60), width=14)
    m.polyline([(168, 78), (500, 78)], line=(255, 120, 120), width=12)
    return m


def dollar(m, cx, cy, size, colour):
    """A dollar sign: an S curve and a vertical stroke, drawn with thick pens."""
    s = size
    curve = bezier((cx + 0.42 * s, cy - 0.52 * s), (cx + 0.2 * s, cy - 0.78 * s),
                   (cx - 0.55 * s, cy - 0.72 * s), (cx - 0.45 * s, cy - 0.28 * s), 12)
    curve += bezier(curve[-1], (cx - 0.35 * s, cy + 0.02 * s), (cx + 0.45 * s, cy - 0.05 * s),
                    (cx + 0.45 * s, cy + 0.32 * s), 12)
    curve += bezier(curve[-1], (cx + 0.45 * s, cy + 0.78 * s), (cx - 0.3 * s, cy + 0.8 * s),
                    (cx - 0.5 * s, cy + 0.5 * s), 12)
    start = (cx + 0.42 * s, cy - 0.52 * s)
    m.polyline([start] + curve, line=colour, width=int(0.2 * s))
    m.polyline([(cx, cy - 0.95 * s), (cx, cy + 0.95 * s)], line=colour, width=int(0.14 * s))


def picture_money_bag():
    m = Metafile(W, H, INCH)
    reel_background(m, (255, 253, 244), (238, 226, 196))
    m.ellipse(60, 490, 590, 555, fill=(214, 200, 160))
    sack = (196, 150, 92)
    sack_dark = (110, 74, 36)
    sack_light = (226, 190, 130)
    bag = path((265, 200), ((120, 250), (60, 420), (110, 490)),
               ((150, 545), (470, 545), (520, 490)),
               ((580, 420), (500, 250), (365, 200)))
    m.polygon(bag, fill=sack, line=sack_dark, width=14)
    m.polygon(path((300, 240), ((200, 290), (150, 400), (170, 470)),
                   ((230, 420), (240, 320), (300, 240))), fill=sack_light)
    # the bag's ruffled neck above the tie
    neck = path((272, 205), ((230, 150), (215, 110), (235, 95)), (285, 120), (325, 88),
                (370, 118), (410, 92), ((430, 115), (410, 160), (360, 205)))
    m.polygon(neck, fill=sack, line=sack_dark, width=12)
    dollar(m, 330, 380, 110, (20, 110, 40))
    # the hand grips the neck: a fist in front of it, the arm going up to the right
    skin = (250, 204, 160)
    skin_dark = (150, 96, 60)
    m.polygon([(380, 150), (520, 0), (650, 0), (650, 60), (470, 215)], fill=(40, 80, 170),
              line=(20, 40, 100), width=12)                                   # sleeve
    m.polygon([(395, 145), (450, 95), (505, 160), (450, 215)], fill=(240, 240, 245),
              line=(120, 120, 130), width=10)                                 # cuff
    m.roundrect(230, 130, 450, 235, 70, 70, fill=skin, line=skin_dark, width=12)
    for x in (285, 335, 385):                                                 # fingers
        m.polyline([(x, 182), (x, 232)], line=skin_dark, width=10)
    m.polygon(path((240, 150), ((250, 100), (330, 100), (365, 140)),
                   ((330, 165), (280, 170), (240, 150))), fill=skin, line=skin_dark, width=10)  # thumb
    m.polyline([(250, 205), (420, 205)], line=(200, 150, 110), width=6)
    return m


# ---------------------------------------------------------------------------------------------
# Raster pictures: a supersampling rasterizer


def point_in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


class Raster:
    """Layers of shapes painted in order; a shape is a function (x, y) -> bool in pixel
    coordinates (pixel centres at .5). `colours` renders with averaging, `palette_pixels`
    picks for each pixel the colour covering most of its samples (crisp pixel art)."""

    def __init__(self, width, height, background=None, samples=4):
        self.w, self.h, self.bg, self.n = width, height, background, samples
        self.layers = []

    def add(self, colour, inside):
        self.layers.append((colour, inside))

    def polygon(self, colour, pts):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        box = (min(xs), min(ys), max(xs), max(ys))
        self.add(colour, lambda x, y: box[0] <= x <= box[2] and box[1] <= y <= box[3]
                 and point_in_polygon(x, y, pts))

    def disc(self, colour, cx, cy, r):
        self.add(colour, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r)

    def mask(self, colour, grey, width, level=128):
        """A shape from a grey mask of width x height pixels."""
        self.add(colour, lambda x, y: 0 <= int(x) < width and 0 <= int(y) < len(grey) // width
                 and grey[int(y) * width + int(x)] >= level)

    def samples(self, px, py):
        n = self.n
        for sy in range(n):
            for sx in range(n):
                x = px + (sx + 0.5) / n
                y = py + (sy + 0.5) / n
                colour = self.bg
                for c, inside in self.layers:
                    if inside(x, y):
                        colour = c
                yield colour

    def colours(self):
        rows = []
        for py in range(self.h):
            row = []
            for px in range(self.w):
                acc = [0, 0, 0]
                k = 0
                for c in self.samples(px, py):
                    c = c or (0, 0, 0)
                    for i in range(3):
                        acc[i] += c[i]
                    k += 1
                row.append(tuple(int(round(a / k)) for a in acc))
            rows.append(row)
        return rows

    def palette_pixels(self):
        rows = []
        for py in range(self.h):
            row = []
            for px in range(self.w):
                count = {}
                for c in self.samples(px, py):
                    count[c] = count.get(c, 0) + 1
                row.append(max(count.items(), key=lambda kv: (kv[1], kv[0] is not None))[0])
            rows.append(row)
        return rows


def glyph(text, font, pointsize, width, height, dx=0, dy=0):
    """A grey mask of a text rendered by ImageMagick, centred in width x height."""
    out = subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:black",
                          "-font", font, "-pointsize", str(pointsize), "-fill", "white",
                          "-gravity", "center", "-annotate", "%+d%+d" % (dx, dy), text,
                          "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    if len(out) != width * height:
        sys.exit("generate.py: convert gave %d bytes for %dx%d" % (len(out), width, height))
    return out


def upscaled_mask(grey, width, factor):
    """A mask scaled down for a raster of samples: lookups at (x, y) read the mask at
    (x * factor, y * factor)."""
    height = len(grey) // width

    def inside(x, y):
        ix, iy = int(x * factor), int(y * factor)
        return 0 <= ix < width and 0 <= iy < height and grey[iy * width + ix] >= 128
    return inside


# The 16 colours of the standard palette, in their usual order.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, \
    FUCHSIA, AQUA, WHITE = VGA


def ppm(rows):
    h = len(rows)
    w = len(rows[0])
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(c for row in rows for p in row for c in p)


def write(path_name, data):
    os.makedirs(os.path.dirname(path_name), exist_ok=True)
    with open(path_name, "wb") as f:
        f.write(data)


def write_jpeg(path_name, rows):
    with tempfile.NamedTemporaryFile(suffix=".ppm") as tmp:
        tmp.write(ppm(rows))
        tmp.flush()
        os.makedirs(os.path.dirname(path_name), exist_ok=True)
        # Baseline JPEG, no chroma subsampling (the pictures are small and sharp), no metadata.
        subprocess.run(["convert", tmp.name, "-strip", "-interlace", "none", "-sampling-factor",
                        "1x1", "-quality", "92", path_name], check=True)


def bmp24(rows):
    h = len(rows)
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    pixels = b""
    for row in reversed(rows):                  # bottom-up
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


def dib_image(pixels, palette, bits):
    """The image of one icon or cursor entry: header (height doubled), palette, colour bits
    and the AND mask (1 where transparent). `pixels` holds palette colours or None."""
    h = len(pixels)
    w = len(pixels[0])
    index = {c: i for i, c in enumerate(palette)}
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):
        acc, nbits, out = 0, 0, bytearray()
        for p in row:
            acc = (acc << bits) | (0 if p is None else index[p])
            nbits += bits
            if nbits == 8:
                out.append(acc)
                acc, nbits = 0, 0
        while len(out) % 4:
            out.append(0)
        colour_rows.append(bytes(out))
        acc, nbits, out = 0, 0, bytearray()
        for p in row:
            acc = (acc << 1) | (1 if p is None else 0)
            nbits += 1
            if nbits == 8:
                out.append(acc)
                acc, nbits = 0, 0
        while len(out) % 4:
            out.append(0)
        mask_rows.append(bytes(out))
    colour = b"".join(colour_rows)
    mask = b"".join(mask_rows)
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bits, 0, len(colour) + len(mask), 0, 0,
                       len(palette), 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return info + pal + colour + mask


def icon_file(images, cursor_hotspot=None):
    """An .ico (or, with a hot spot, a .cur) file of (pixels, palette, bits) images."""
    kind = 2 if cursor_hotspot else 1
    head = struct.pack("<HHH", 0, kind, len(images))
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for pixels, palette, bits in images:
        data = dib_image(pixels, palette, bits)
        w, h = len(pixels[0]), len(pixels)
        if cursor_hotspot:
            a, b = cursor_hotspot
        else:
            a, b = 1, bits
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, len(palette) % 256, 0, a, b,
                               len(data), offset + len(blobs))
        blobs += data
    return head + entries + blobs


# ---------------------------------------------------------------------------------------------
# The raster pictures


def stars_picture(width, height, star_colour, background, frame=None):
    r = Raster(width, height, background, samples=4)
    if frame:
        r.polygon(frame, [(0, 0), (width, 0), (width, height), (0, height)])
        r.polygon(background, [(2, 2), (width - 2, 2), (width - 2, height - 2), (2, height - 2)])
    cw, ch = width / 4, height / 4
    for j in range(4):
        for i in range(4):
            r.polygon(star_colour, star((i + 0.5) * cw, (j + 0.5) * ch + 0.6, min(cw, ch) * 0.46))
    return r.colours()


def picicon():
    size = 50
    grey = glyph("B", "DejaVu-Serif-Italic", 176, size * 4, size * 4, 0, 2)
    r = Raster(size, size, (0, 0, 0), samples=4)
    r.add((255, 255, 255), upscaled_mask(grey, size * 4, 4))
    return r.colours()


def trefoil(size):
    r = Raster(size, size, None, samples=4)
    c = size / 2
    r.disc(BLACK, c, c, size / 2 - 0.3)
    for k in range(3):
        mid = -90 + k * 120
        a0, a1 = math.radians(mid - 30), math.radians(mid + 30)
        inner, outer = size * 0.14, size * 0.43
        pts = [(c + inner * math.cos(a0), c + inner * math.sin(a0))]
        pts += [(c + outer * math.cos(a0 + (a1 - a0) * t / 12), c + outer * math.sin(a0 + (a1 - a0) * t / 12))
                for t in range(13)]
        pts += [(c + inner * math.cos(a1), c + inner * math.sin(a1))]
        r.polygon(YELLOW, pts)
    r.disc(YELLOW, c, c, size * 0.09)
    return r.palette_pixels()


def question(size):
    r = Raster(size, size, None, samples=4)
    c = size / 2
    r.disc(BLACK, c, c, size / 2 - 0.3)
    r.disc(GREEN, c, c, size / 2 - 1.3)
    r.disc(LIME, c - size * 0.06, c - size * 0.06, size / 2 - size * 0.16)
    r.disc(GREEN, c + size * 0.04, c + size * 0.04, size / 2 - size * 0.16)
    grey = glyph("?", "DejaVu-Sans-Bold", int(size * 0.82 * 4), size * 4, size * 4, 0, 2)
    r.add(WHITE, upscaled_mask(grey, size * 4, 4))
    return r.palette_pixels()


HAND = """
...........KKK..................
..........KWWWK.................
..........KWWWK.................
..........KWWSK.................
..........KWWSK.................
..........KWWSK.................
..........KWWSKKK...............
..........KWWSKWSKKK............
..........KWWSKWSKWSKKK.........
..........KWWSKWSKWSKWSK........
......KKK.KWWSKWSKWSKWSK........
......KWWKKWWWWWWWWWWWSK........
......KWWWKWWWWWWWWWWWSK........
.......KWWWWWWWWWWWWWWSK........
.......KWWWWWWWWWWWWWWSK........
........KWWWWWWWWWWWWWSK........
........KWWWWWWWWWWWWSK.........
.........KWWWWWWWWWWWSK.........
.........KWWWWWWWWWWWSK.........
..........KWWWWWWWWWSK..........
..........KKKKKKKKKKKK..........
..........KBBBBBBBBBNK..........
..........KBAABBBBBBNK..........
..........KBBBBBBBBBNK..........
..........KKKKKKKKKKKK..........
"""


def hand_cursor():
    colours = {".": None, "K": BLACK, "W": WHITE, "S": SILVER, "B": BLUE, "N": NAVY, "A": AQUA}
    rows = [line for line in HAND.strip("\n").split("\n")]
    rows += ["." * 32] * (32 - len(rows))
    return [[colours[ch] for ch in line.ljust(32, ".")] for line in rows]


def x_cursor():
    size = 32
    grey = glyph("X", "DejaVu-Serif-Bold", 31 * 4, size * 4, size * 4, 0, 0)
    ink = upscaled_mask(grey, size * 4, 4)
    pixels = [[None] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            hits = sum(ink(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
            if hits >= 7:
                pixels[y][x] = BLACK
    # a white rim keeps the X visible on dark backgrounds
    rim = [row[:] for row in pixels]
    for y in range(size):
        for x in range(size):
            if pixels[y][x] is None and any(
                    0 <= y + dy < size and 0 <= x + dx < size and pixels[y + dy][x + dx] is BLACK
                    for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                rim[y][x] = WHITE
    # shift the glyph to the top-left corner, where the hot spot is
    top = min(y for y in range(size) if any(rim[y]))
    left = min(x for x in range(size) if any(rim[y][x] for y in range(size)))
    out = [[None] * size for _ in range(size)]
    for y in range(size - top):
        for x in range(size - left):
            out[y][x] = rim[y + top][x + left]
    return out


def preview_png(path_name, rows, zoom):
    """A zoomed PNG of raster rows (None shown as a checker pattern)."""
    h, w = len(rows), len(rows[0])
    big = []
    for y in range(h * zoom):
        line = []
        for x in range(w * zoom):
            p = rows[y // zoom][x // zoom]
            if p is None:
                p = (200, 200, 200) if ((x // 4 + y // 4) % 2) else (240, 240, 240)
            line.append(p)
        big.append(line)
    with tempfile.NamedTemporaryFile(suffix=".ppm") as tmp:
        tmp.write(ppm(big))
        tmp.flush()
        subprocess.run(["convert", tmp.name, path_name], check=True)


REELS = ((1, picture_coins), (2, picture_cherries), (3, picture_seven), (4, picture_money_bag))


def check():
    stale = []
    for number, draw in REELS:
        name = os.path.join(OUT, "%d.wmf" % number)
        try:
            with open(name, "rb") as f:
                current = f.read()
        except OSError:
            current = None
        if current != draw().data():
            stale.append(name)
    for name in stale:
        print("generate.py: %s is not what the drawing code makes; run generate.py" % name)
    return 1 if stale else 0


def main():
    preview = None
    if len(sys.argv) == 2 and sys.argv[1] == "--check":
        sys.exit(check())
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        preview = sys.argv[2]
        os.makedirs(preview, exist_ok=True)
    elif len(sys.argv) != 1:
        sys.exit(__doc__)

    for number, draw in REELS:
        write(os.path.join(OUT, "%d.wmf" % number), draw().data())

    fon = stars_picture(65, 57, (255, 204, 40), (16, 24, 90), frame=(255, 204, 40))
    write_jpeg(os.path.join(OUT, "fon.jpg"), fon)
    back = stars_picture(65, 57, (230, 0, 0), (0, 0, 0))
    write_jpeg(os.path.join(RES, "back.jpg"), back)
    icon_b = picicon()
    write(os.path.join(RES, "picicon.bmp"), bmp24(icon_b))

    tre = [trefoil(32), trefoil(16)]
    write(os.path.join(RES, "trefoil.ico"), icon_file([(p, VGA, 4) for p in tre]))
    que = [question(32), question(16)]
    write(os.path.join(RES, "question.ico"), icon_file([(p, VGA, 4) for p in que]))
    hand = hand_cursor()
    write(os.path.join(RES, "hand.cur"), icon_file([(hand, VGA, 4)], cursor_hotspot=(12, 1)))
    bigx = x_cursor()
    write(os.path.join(RES, "bigx.cur"), icon_file([(bigx, [BLACK, WHITE], 1)], cursor_hotspot=(0, 0)))

    if preview:
        for name, rows, zoom in (("fon", fon, 4), ("back", back, 4), ("picicon", icon_b, 4),
                                 ("trefoil32", tre[0], 8), ("trefoil16", tre[1], 8),
                                 ("question32", que[0], 8), ("question16", que[1], 8),
                                 ("hand", hand, 8), ("bigx", bigx, 8)):
            preview_png(os.path.join(preview, name + ".png"), rows, zoom)
        for number in range(1, 5):
            subprocess.run(["convert", "-density", "288", os.path.join(OUT, "%d.wmf" % number),
                            os.path.join(preview, "wmf%d.png" % number)], check=False)


if __name__ == "__main__":
    main()
