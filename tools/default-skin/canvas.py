"""A small drawing surface for the Default skin's generator: straight RGBA
pixels (0..1 floats), shapes with smooth or hard edges, the pixel font, and
writers of 24-bit BMP and 8-bit RGBA PNG files. Standard library only."""

import math
import struct
import zlib

import pixel_font


def rgb(hex_colour, alpha=1.0):
    """A colour from "#rrggbb" text and an opacity."""
    value = int(hex_colour.lstrip("#"), 16)
    return ((value >> 16 & 255) / 255.0, (value >> 8 & 255) / 255.0, (value & 255) / 255.0, alpha)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def vertical(top, bottom, y0, y1):
    """A paint that runs from one colour at row y0 to another at row y1."""
    span = max(1.0, float(y1 - y0))

    def paint(x, y):
        return mix(top, bottom, min(1.0, max(0.0, (y - y0) / span)))

    return paint


def solid(colour):
    return lambda x, y: colour


def round_box_distance(px, py, x0, y0, x1, y1, r):
    """Signed distance from a point to a box with rounded corners (negative
    inside)."""
    if x0 + r <= px <= x1 - r or y0 + r <= py <= y1 - r:
        # Away from the corners the nearest edge is a straight one.
        return -min(px - x0, x1 - px, py - y0, y1 - py)
    cx = (x0 + x1) / 2.0
    cy = (y0 + y1) / 2.0
    hx = (x1 - x0) / 2.0 - r
    hy = (y1 - y0) / 2.0 - r
    qx = abs(px - cx) - hx
    qy = abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    length = vx * vx + vy * vy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / length))
    return math.hypot(px - ax - vx * t, py - ay - vy * t)


def inside_polygon(px, py, points):
    inside = False
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


class Canvas:
    def __init__(self, width, height, colour=(0.0, 0.0, 0.0, 0.0)):
        self.width = width
        self.height = height
        self.pixels = [list(colour) for _ in range(width * height)]

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def put(self, x, y, colour, cover=1.0):
        """Lays a colour over the pixel with the given coverage."""
        if not (0 <= x < self.width and 0 <= y < self.height) or cover <= 0.0:
            return
        dest = self.pixels[y * self.width + x]
        a = colour[3] * min(cover, 1.0)
        if a >= 0.999:
            dest[:] = [colour[0], colour[1], colour[2], 1.0]
            return
        out = a + dest[3] * (1.0 - a)
        if out <= 0.0:
            return
        for i in range(3):
            dest[i] = (colour[i] * a + dest[i] * dest[3] * (1.0 - a)) / out
        dest[3] = out

    def set(self, x, y, colour):
        """Replaces the pixel, alpha included."""
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(colour)

    def fill_rect(self, x0, y0, x1, y1, paint):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.put(x, y, paint(x, y))

    def round_box(self, x0, y0, x1, y1, r, paint, hard=False, replace=False):
        """A box with rounded corners. Hard edges take a pixel whole when its
        centre lies inside (for outlines that a mask colour cuts); replace
        writes the colour as it is instead of laying it over."""
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.width, int(math.ceil(x1)))):
                d = round_box_distance(x + 0.5, y + 0.5, x0, y0, x1, y1, r)
                cover = (1.0 if d <= 0 else 0.0) if hard else min(1.0, max(0.0, 0.5 - d))
                if cover <= 0.0:
                    continue
                if replace:
                    self.set(x, y, paint(x, y))
                else:
                    self.put(x, y, paint(x, y), cover)

    def round_ring(self, x0, y0, x1, y1, r, width, paint):
        """The inner edge band of a rounded box, width pixels wide."""
        reach = r + width + 1
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            near_row = y < y0 + reach or y > y1 - reach
            for x in range(max(0, int(x0)), min(self.width, int(math.ceil(x1)))):
                if not near_row and x0 + reach < x < x1 - reach:
                    continue
                d = round_box_distance(x + 0.5, y + 0.5, x0, y0, x1, y1, r)
                if d > 0.0:
                    continue
                cover = min(1.0, max(0.0, width + 0.5 + d))
                self.put(x, y, paint(x, y), cover)

    def circle(self, cx, cy, r, paint):
        for y in range(max(0, int(cy - r - 1)), min(self.height, int(cy + r + 2))):
            for x in range(max(0, int(cx - r - 1)), min(self.width, int(cx + r + 2))):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r
                self.put(x, y, paint(x, y), min(1.0, max(0.0, 0.5 - d)))

    def line(self, ax, ay, bx, by, width, paint):
        """A stroke with round caps."""
        half = width / 2.0
        for y in range(max(0, int(min(ay, by) - half - 1)), min(self.height, int(max(ay, by) + half + 2))):
            for x in range(max(0, int(min(ax, bx) - half - 1)), min(self.width, int(max(ax, bx) + half + 2))):
                d = segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by) - half
                self.put(x, y, paint(x, y), min(1.0, max(0.0, 0.5 - d)))

    def polygon(self, points, paint, samples=4):
        """A filled polygon, smoothed by samples x samples points a pixel."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        step = 1.0 / samples
        for y in range(max(0, int(min(ys))), min(self.height, int(math.ceil(max(ys))))):
            for x in range(max(0, int(min(xs))), min(self.width, int(math.ceil(max(xs))))):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside_polygon(x + (sx + 0.5) * step, y + (sy + 0.5) * step, points):
                            hits += 1
                if hits:
                    self.put(x, y, paint(x, y), hits / float(samples * samples))

    def text(self, x, y, string, colour, scale=1, advance=pixel_font.WIDTH + 1):
        """Writes with the pixel font; each font pixel becomes scale x scale."""
        pen = x
        for char in string:
            for gx, gy in pixel_font.lit(char):
                for sy in range(scale):
                    for sx in range(scale):
                        self.put(pen + gx * scale + sx, y + gy * scale + sy, colour)
            pen += advance * scale
        return pen

    def paste(self, other, x, y):
        """Lays another canvas over this one at (x, y)."""
        for sy in range(other.height):
            for sx in range(other.width):
                colour = other.pixels[sy * other.width + sx]
                if colour[3] > 0.0:
                    self.put(x + sx, y + sy, colour)

    def crop(self, x, y, width, height):
        piece = Canvas(width, height)
        for sy in range(height):
            for sx in range(width):
                if 0 <= x + sx < self.width and 0 <= y + sy < self.height:
                    piece.pixels[sy * width + sx] = list(self.pixels[(y + sy) * self.width + x + sx])
        return piece

    def scaled(self, width, height):
        """A smaller copy, each pixel the average of the area it covers."""
        out = Canvas(width, height)
        fx = self.width / float(width)
        fy = self.height / float(height)
        for y in range(height):
            sy0, sy1 = int(y * fy), max(int(y * fy) + 1, int((y + 1) * fy))
            for x in range(width):
                sx0, sx1 = int(x * fx), max(int(x * fx) + 1, int((x + 1) * fx))
                total = [0.0, 0.0, 0.0, 0.0]
                count = 0
                for yy in range(sy0, min(sy1, self.height)):
                    for xx in range(sx0, min(sx1, self.width)):
                        p = self.pixels[yy * self.width + xx]
                        for i in range(3):
                            total[i] += p[i] * p[3]
                        total[3] += p[3]
                        count += 1
                if count and total[3] > 0:
                    out.pixels[y * width + x] = [total[0] / total[3], total[1] / total[3], total[2] / total[3],
                                                 total[3] / count]
        return out

    def bytes_rgba(self, x, y):
        p = self.pixels[y * self.width + x]
        return tuple(int(round(max(0.0, min(1.0, c)) * 255)) for c in p)

    def bmp(self):
        """A 24-bit bottom-up BMP file; alpha is dropped."""
        row_size = (self.width * 3 + 3) & ~3
        body = bytearray()
        for y in range(self.height - 1, -1, -1):
            row = bytearray()
            for x in range(self.width):
                r, g, b, _ = self.bytes_rgba(x, y)
                row += bytes((b, g, r))
            row += b"\0" * (row_size - len(row))
            body += row
        header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
        return header + info + bytes(body)

    def png(self):
        """An 8-bit RGBA PNG file (straight alpha)."""
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                raw += bytes(self.bytes_rgba(x, y))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        ihdr = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
            chunk(b"IEND", b"")
