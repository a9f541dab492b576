#!/usr/bin/env python3
"""Draws the Zemb Player's Default skin and packs it as a flat ZIP archive.

    make_default_skin.py OUTPUT.vsk [FOLDER]

Every bitmap is drawn here from shapes and the pixel font; the description
"skin.zeml" is written from the same layout, so the two never disagree.
With FOLDER the unpacked files are written there as well (for looking at
them). Standard library only."""

import math
import os
import sys
import zipfile

import pixel_font
from canvas import Canvas, mix, rgb, round_box_distance, solid, vertical

# ---- colours

MAGENTA = rgb("#ff00ff")
ACCENT = rgb("#3fa9f5")
ACCENT_LIGHT = rgb("#74c2ff")
ACCENT_DARK = rgb("#1f74b8")
RED = rgb("#e5484d")
RED_DARK = rgb("#b3363a")
WHITE = rgb("#ffffff")
GLYPH = rgb("#cfd6e0")
GLYPH_DIM = rgb("#a3acb9")
DARK_GLYPH = rgb("#0d1015")
TITLE_TOP = rgb("#2c313b")
TITLE_BOTTOM = rgb("#22262e")
FRAME = rgb("#1b1e24")
DECK_TOP = rgb("#23272f")
DECK_BOTTOM = rgb("#181b20")
EDGE_LIGHT = rgb("#3b414c")
EDGE_DARK = rgb("#0f1114")
BACK = rgb("#0b0d10")
BACK_RGB = (11, 13, 16)
TRACK = rgb("#323843")
LCD = rgb("#0c0f13")
LCD_EDGE = rgb("#2c323c")
LCD_TEXT = rgb("#8fd3ff")
HINT_KEY = rgb("#74c2ff")
HINT_TEXT = rgb("#9aa4b1")

# ---- MAIN's layout

MAIN_W, MAIN_H = 480, 380
BODY_H = 344            # the window without its drawer
TITLE_H = 28
DECK_Y = 268            # the control deck below the video
DRAWER_H = 36           # the drawer slides this far out below the deck
RADIUS = 10
MARGINS = (8, TITLE_H, 8, MAIN_H - DECK_Y)  # left, top, right, bottom of the video area
SPLIT_TOP = 300         # the columns and the row at which the window stretches
SPLIT_BOTTOM = 257
SPLIT_SIDE = 150
LCD_BOX = (184, 292, 330, 338)

COMPACT_W, COMPACT_H = 320, 204
COMPACT_BAR_Y = 176
COMPACT_SPLIT = 150

FULL_W, FULL_H = 460, 48

# The emblem's glow (radius 0.72 of its side) must end inside the picture.
LOGO_W, LOGO_H = 200, 98
HOTSPOT = (72, 14, 56, 56)
LOGO_TEXT_Y = 78

# ---- button pictures

def glyph_play(c, x, y, s, paint):
    cx, cy = x + s / 2.0 + s * 0.04, y + s / 2.0
    c.polygon([(cx - 0.16 * s, cy - 0.22 * s), (cx + 0.2 * s, cy), (cx - 0.16 * s, cy + 0.22 * s)], paint)


def glyph_pause(c, x, y, s, paint):
    cx, cy = x + s / 2.0, y + s / 2.0
    for dx in (-0.1, 0.1):
        c.round_box(cx + dx * s - 0.055 * s, cy - 0.19 * s, cx + dx * s + 0.055 * s, cy + 0.19 * s, 0.03 * s, paint)


def glyph_stop(c, x, y, s, paint):
    cx, cy = x + s / 2.0, y + s / 2.0
    c.round_box(cx - 0.15 * s, cy - 0.15 * s, cx + 0.15 * s, cy + 0.15 * s, 0.04 * s, paint)


def glyph_skip(c, x, y, s, paint, forward):
    cx, cy = x + s / 2.0, y + s / 2.0
    sign = 1 if forward else -1
    for shift in (-0.11, 0.09):
        tip = cx + sign * (shift + 0.11) * s
        base = cx + sign * (shift - 0.1) * s
        c.polygon([(base, cy - 0.17 * s), (tip, cy), (base, cy + 0.17 * s)], paint)


def glyph_eject(c, x, y, s, paint):
    cx, cy = x + s / 2.0, y + s / 2.0
    c.polygon([(cx - 0.21 * s, cy + 0.04 * s), (cx, cy - 0.2 * s), (cx + 0.21 * s, cy + 0.04 * s)], paint)
    c.round_box(cx - 0.21 * s, cy + 0.11 * s, cx + 0.21 * s, cy + 0.19 * s, 0.02 * s, paint)


def glyph_corners(c, x, y, s, paint, inward):
    w = max(1.6, 0.09 * s)
    # Outward: the corners of a frame. Inward: corners that point into the
    # middle, a frame being left.
    edge, arm = (0.41, 0.16) if inward else (0.27, 0.15)
    lo, hi = edge * s, (1.0 - edge) * s
    for (px, py, sx, sy) in ((lo, lo, 1, 1), (hi, lo, -1, 1), (lo, hi, 1, -1), (hi, hi, -1, -1)):
        if inward:
            sx, sy = -sx, -sy
        c.line(x + px, y + py, x + px + sx * arm * s, y + py, w, paint)
        c.line(x + px, y + py, x + px, y + py + sy * arm * s, w, paint)


def glyph_compact(c, x, y, s, paint):
    w = max(1.4, 0.07 * s)
    c.line(x + 0.24 * s, y + 0.3 * s, x + 0.76 * s, y + 0.3 * s, w, paint)
    c.line(x + 0.76 * s, y + 0.3 * s, x + 0.76 * s, y + 0.7 * s, w, paint)
    c.line(x + 0.76 * s, y + 0.7 * s, x + 0.24 * s, y + 0.7 * s, w, paint)
    c.line(x + 0.24 * s, y + 0.7 * s, x + 0.24 * s, y + 0.3 * s, w, paint)
    c.round_box(x + 0.47 * s, y + 0.47 * s, x + 0.7 * s, y + 0.64 * s, 0.02 * s, paint)


def glyph_chevron(c, x, y, s, paint, down):
    w = max(1.6, 0.1 * s)
    cx, cy = x + s / 2.0, y + s / 2.0
    d = 0.1 * s if down else -0.1 * s
    c.line(cx - 0.2 * s, cy - d, cx, cy + d, w, paint)
    c.line(cx, cy + d, cx + 0.2 * s, cy - d, w, paint)


def glyph_close(c, x, y, s, paint):
    w = max(1.6, 0.09 * s)
    c.line(x + 0.32 * s, y + 0.32 * s, x + 0.68 * s, y + 0.68 * s, w, paint)
    c.line(x + 0.68 * s, y + 0.32 * s, x + 0.32 * s, y + 0.68 * s, w, paint)


def glyph_minimize(c, x, y, s, paint):
    c.line(x + 0.3 * s, y + 0.62 * s, x + 0.7 * s, y + 0.62 * s, max(1.6, 0.09 * s), paint)


Z_SHAPE = [(0.22, 0.2), (0.78, 0.2), (0.78, 0.33), (0.43, 0.67), (0.78, 0.67), (0.78, 0.8), (0.22, 0.8),
           (0.22, 0.67), (0.57, 0.33), (0.22, 0.33)]


def emblem(c, x, y, s, light=False):
    """The player's sign: a rounded square in the accent colour with a Z."""
    top, bottom = (ACCENT_LIGHT, ACCENT) if light else (ACCENT, ACCENT_DARK)
    c.round_box(x, y, x + s, y + s, s * 0.24, vertical(top, bottom, y, y + s))
    c.polygon([(x + px * s, y + py * s) for px, py in Z_SHAPE], solid(DARK_GLYPH))


def glyph_menu(c, x, y, s, paint):
    emblem(c, x + 0.18 * s, y + 0.18 * s, 0.64 * s)


def glyph_grip(c, x, y, s, paint):
    for k in (0.35, 0.6, 0.85):
        c.line(x + s * k, y + s * 0.92, x + s * 0.92, y + s * k, 1.3, paint)


GLYPHS = {
    "play": glyph_play, "pause": glyph_pause, "stop": glyph_stop,
    "rewind": lambda c, x, y, s, p: glyph_skip(c, x, y, s, p, False),
    "forward": lambda c, x, y, s, p: glyph_skip(c, x, y, s, p, True),
    "eject": glyph_eject,
    "fullscreen": lambda c, x, y, s, p: glyph_corners(c, x, y, s, p, False),
    "windowed": lambda c, x, y, s, p: glyph_corners(c, x, y, s, p, True),
    "compact": glyph_compact,
    "drawerOpen": lambda c, x, y, s, p: glyph_chevron(c, x, y, s, p, True),
    "drawerClose": lambda c, x, y, s, p: glyph_chevron(c, x, y, s, p, False),
    "close": glyph_close, "minimize": glyph_minimize, "menu": glyph_menu, "grip": glyph_grip,
}

VISUALS = ("normal", "over", "clicked")


def draw_button(c, x, y, w, h, style, glyph, visual):
    """One look of a button in a w x h cell at (x, y)."""
    s = float(min(w, h))
    gx, gy = x + (w - s) / 2.0, y + (h - s) / 2.0
    colour = WHITE
    if style == "round":
        if visual == "over":
            c.circle(x + w / 2.0, y + h / 2.0, s / 2.0 - 0.5, solid(rgb("#ffffff", 0.11)))
        elif visual == "clicked":
            c.circle(x + w / 2.0, y + h / 2.0, s / 2.0 - 0.5, solid(ACCENT_DARK))
        else:
            colour = GLYPH
    elif style == "accent":
        fill = {"normal": ACCENT, "over": ACCENT_LIGHT, "clicked": ACCENT_DARK}[visual]
        c.circle(x + w / 2.0, y + h / 2.0, s / 2.0 - 0.5, vertical(mix(fill, WHITE, 0.12), fill, y, y + h))
        colour = DARK_GLYPH if visual != "clicked" else WHITE
    elif style in ("square", "danger"):
        plate = {"over": rgb("#ffffff", 0.12), "clicked": ACCENT}
        if style == "danger":
            plate = {"over": RED, "clicked": RED_DARK}
        if visual in plate:
            c.round_box(x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5, 5, solid(plate[visual]))
        else:
            colour = GLYPH_DIM
    else:
        colour = {"normal": rgb("#5d6572"), "over": rgb("#8f99a7"), "clicked": ACCENT}[visual]
    if visual == "clicked":
        gy += 1
    GLYPHS[glyph](c, gx, gy, s, solid(colour))


# Every button look the skin uses: name, size, style, glyph.
BUTTON_ARTS = [
    ("play", 36, 36, "accent", "play"), ("pause", 36, 36, "accent", "pause"),
    ("play20", 20, 20, "accent", "play"), ("pause20", 20, 20, "accent", "pause"),
    ("stop", 28, 28, "round", "stop"), ("stop20", 20, 20, "round", "stop"),
    ("rewind", 28, 28, "round", "rewind"), ("forward", 28, 28, "round", "forward"),
    ("eject", 28, 28, "round", "eject"),
    ("fullscreen", 20, 20, "square", "fullscreen"), ("windowed", 20, 20, "square", "windowed"),
    ("compact", 20, 20, "square", "compact"),
    ("drawerOpen", 20, 16, "square", "drawerOpen"), ("drawerClose", 20, 16, "square", "drawerClose"),
    ("close", 20, 20, "danger", "close"), ("minimize", 20, 20, "square", "minimize"),
    ("menu", 20, 20, "square", "menu"), ("grip", 14, 14, "flat", "grip"),
]
CELL = 40


def button_sheet():
    """All button looks in one picture: one column per look, rows normal,
    over and clicked. Answers the picture and where each look lies."""
    c = Canvas(CELL * len(BUTTON_ARTS), CELL * len(VISUALS))
    places = {}
    for column, (name, w, h, style, glyph) in enumerate(BUTTON_ARTS):
        for row, visual in enumerate(VISUALS):
            draw_button(c, column * CELL, row * CELL, w, h, style, glyph, visual)
        places[name] = (column * CELL, w, h)
    return c, places

# ---- scroll bar pictures

def progress_track(c, x, y, w, h, paint):
    mid = y + h / 2.0
    c.line(x + 2, mid, x + w - 2, mid, 4, paint)


def wedge(c, x, y, w, h, paint):
    c.polygon([(x + 1, y + h - 1.5), (x + w - 1, y + 1.5), (x + w - 1, y + h - 1.5)], paint)


def steps(c, x, y, w, h, paint):
    for i in range(7):
        bx = x + 1 + i * (w - 5) / 6.0
        c.round_box(bx, y + h - 2 - i, bx + 3, y + h - 1, 1, paint)


def knob(c, x, y, size, clicked):
    r = size / 2.0 - 0.5
    c.circle(x + size / 2.0, y + size / 2.0, r, solid(ACCENT if clicked else rgb("#e8edf3")))
    if not clicked:
        c.circle(x + size / 2.0, y + size / 2.0, r * 0.38, solid(ACCENT))


def slider(c, x, y, w, h, clicked):
    c.round_box(x + 0.5, y, x + w - 0.5, y + h, 2, solid(ACCENT if clicked else rgb("#e8edf3")))


# name: (track width, height, kind, thumb width)
BARS = {
    "progress": (456, 14, "line", 14), "compactProgress": (142, 8, "line", 8),
    "fullProgress": (196, 14, "line", 14),
    "volume": (68, 10, "wedge", 6), "fullVolume": (50, 10, "wedge", 6), "quality": (68, 10, "steps", 6),
}


def bar_sheet():
    """Each bar's track, filled track, cursor and held cursor, one bar to a
    row: answers the picture and each piece's place."""
    width = max(w for w, _, _, _ in BARS.values()) * 2 + 40
    height = sum(h + 2 for _, h, _, _ in BARS.values())
    c = Canvas(width, height)
    places = {}
    y = 0
    for name, (w, h, kind, thumb) in BARS.items():
        filled_x = w + 2
        thumb_x = 2 * w + 4
        if kind == "line":
            progress_track(c, 0, y, w, h, solid(TRACK))
            progress_track(c, filled_x, y, w, h, vertical(ACCENT_LIGHT, ACCENT, y, y + h))
            knob(c, thumb_x, y + (h - thumb) / 2.0, thumb, False)
            knob(c, thumb_x + thumb + 2, y + (h - thumb) / 2.0, thumb, True)
        else:
            (wedge if kind == "wedge" else steps)(c, 0, y, w, h, solid(rgb("#3e4551")))
            slider(c, thumb_x, y, thumb, h, False)
            slider(c, thumb_x + thumb + 2, y, thumb, h, True)
        places[name] = {"track": (0, y), "filled": (filled_x, y), "cursor": (thumb_x, y),
                        "clicked": (thumb_x + thumb + 2, y), "thumb": thumb, "h": h}
        y += h + 2
    return c, places

# ---- fonts and pictures

def font_strip(colour):
    advance = pixel_font.WIDTH + 1
    c = Canvas(advance * len(pixel_font.ORDER), pixel_font.HEIGHT)
    for i, char in enumerate(pixel_font.ORDER):
        for gx, gy in pixel_font.lit(char):
            c.put(i * advance + gx, gy, colour)
    return c


def logo():
    c = Canvas(LOGO_W, LOGO_H, BACK)
    x, y, s, _ = HOTSPOT
    c.circle(x + s / 2.0, y + s / 2.0, s * 0.72, solid(rgb("#3fa9f5", 0.06)))
    emblem(c, x, y, s)
    text = "ZEMB PLAYER"
    width = len(text) * (pixel_font.WIDTH + 1) * 2 - 2
    c.text((LOGO_W - width) // 2, LOGO_TEXT_Y, text, GLYPH, scale=2)
    return c


def rounded_body(c, w, h, r, paint):
    """The opaque outline of a window, hard-edged so that its mask colour
    leaves no fringe."""
    c.round_box(0, 0, w, h, r, paint, hard=True, replace=True)


def main_body():
    c = Canvas(MAIN_W, MAIN_H, MAGENTA)

    def paint(x, y):
        if y < TITLE_H:
            return mix(TITLE_TOP, TITLE_BOTTOM, y / float(TITLE_H))
        if y < DECK_Y:
            return FRAME
        return mix(DECK_TOP, DECK_BOTTOM, (y - DECK_Y) / float(BODY_H - DECK_Y))

    rounded_body(c, MAIN_W, BODY_H, RADIUS, paint)
    c.round_ring(0, 0, MAIN_W, BODY_H, RADIUS, 1, solid(rgb("#ffffff", 0.09)))
    c.fill_rect(MARGINS[0], TITLE_H, MAIN_W - MARGINS[2], DECK_Y, solid(BACK))
    c.fill_rect(1, TITLE_H - 1, MAIN_W - 1, TITLE_H, solid(EDGE_DARK))
    c.fill_rect(1, DECK_Y, MAIN_W - 1, DECK_Y + 1, solid(EDGE_LIGHT))
    c.text(34, 10, "Zemb Player", GLYPH)
    deck(c)
    return c


def deck(c):
    """The control deck's plate, as both the body and the controls layer
    draw it (the controls layer covers the drawer with it)."""
    def paint(x, y):
        return mix(DECK_TOP, DECK_BOTTOM, (y - DECK_Y) / float(BODY_H - DECK_Y))

    for y in range(DECK_Y + 1, BODY_H):
        colour = paint(0, y)
        for x in range(MAIN_W):
            if round_box_distance(x + 0.5, y + 0.5, 0, 0, MAIN_W, BODY_H, RADIUS) <= 0:
                c.set(x, y, colour)
    c.fill_rect(1, DECK_Y, MAIN_W - 1, DECK_Y + 1, solid(EDGE_LIGHT))
    c.round_ring(0, 0, MAIN_W, BODY_H, RADIUS, 1, lambda x, y: rgb("#ffffff", 0.09) if y > DECK_Y else (0, 0, 0, 0))


def main_controls():
    c = Canvas(MAIN_W, MAIN_H)
    deck(c)
    x0, y0, x1, y1 = LCD_BOX
    c.round_box(x0, y0, x1, y1, 5, solid(LCD_EDGE))
    c.round_box(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 4, vertical(rgb("#0f1318"), LCD, y0, y1))
    # Between the times, moving with the total time when the deck stretches.
    c.text(SPLIT_BOTTOM + 5, 319, "/", rgb("#4f6f86"))
    speaker(c, 338, 296)
    c.text(340, 319, "Q", rgb("#8f99a7"))
    return c


def speaker(c, x, y):
    paint = solid(rgb("#8f99a7"))
    c.polygon([(x, y + 3.5), (x + 3, y + 3.5), (x + 7, y), (x + 7, y + 11), (x + 3, y + 7.5), (x, y + 7.5)], paint)
    c.line(x + 9, y + 3.5, x + 10, y + 5.5, 1.0, paint)
    c.line(x + 10, y + 5.5, x + 9, y + 7.5, 1.0, paint)


HINTS = [
    (("Space", "play or pause"), ("Ctrl+O", "open a movie")),
    (("Alt+Enter", "full screen"), ("Alt+C", "compact  Esc back")),
]


def main_drawer():
    """The drawer: closed it lies under the deck, open it hangs below it."""
    c = Canvas(MAIN_W, MAIN_H)
    top = BODY_H - DRAWER_H
    x0, x1 = 20, MAIN_W - 20
    c.round_box(x0, top - 10, x1, BODY_H, 8, solid(rgb("#2b313b")), hard=True, replace=True)
    c.round_box(x0 + 1, top - 10, x1 - 1, BODY_H - 1, 7, vertical(rgb("#1d2128"), rgb("#15181d"), top, BODY_H),
                hard=True, replace=True)
    for row, pair in enumerate(HINTS):
        for column, (key, words) in enumerate(pair):
            x = 34 if column == 0 else SPLIT_BOTTOM + 10
            y = top + 7 + row * 13
            pen = c.text(x, y, key, HINT_KEY)
            c.text(pen + 6, y, words, HINT_TEXT)
    return c


def compact_body():
    c = Canvas(COMPACT_W, COMPACT_H, MAGENTA)

    def paint(x, y):
        if y < COMPACT_BAR_Y:
            return FRAME
        return mix(DECK_TOP, DECK_BOTTOM, (y - COMPACT_BAR_Y) / float(COMPACT_H - COMPACT_BAR_Y))

    rounded_body(c, COMPACT_W, COMPACT_H, 8, paint)
    c.round_ring(0, 0, COMPACT_W, COMPACT_H, 8, 1, solid(rgb("#ffffff", 0.09)))
    c.fill_rect(4, 4, COMPACT_W - 4, COMPACT_BAR_Y, solid(BACK))
    c.fill_rect(1, COMPACT_BAR_Y, COMPACT_W - 1, COMPACT_BAR_Y + 1, solid(EDGE_LIGHT))
    return c


def fullscreen_body():
    c = Canvas(FULL_W, FULL_H, MAGENTA)
    rounded_body(c, FULL_W, FULL_H, FULL_H / 2.0, vertical(rgb("#2a2f38"), rgb("#1a1d23"), 0, FULL_H))
    c.round_ring(0, 0, FULL_W, FULL_H, FULL_H / 2.0, 1, solid(rgb("#ffffff", 0.1)))
    return c

# ---- the description

class Description:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def open(self, tag):
        self.lines.append("  " * self.depth + "<%s>" % tag)
        self.depth += 1

    def close(self, tag):
        self.depth -= 1
        self.lines.append("  " * self.depth + "</%s>" % tag)

    def value(self, tag, value):
        self.lines.append("  " * self.depth + "<%s>%s</%s>" % (tag, value, tag))

    def comment(self, text):
        self.lines.append("# " + text)

    def point(self, tag, x, y):
        self.open(tag)
        self.value("x", x)
        self.value("y", y)
        self.close(tag)

    def area(self, tag, x, y, dx, dy, bitmap=None):
        self.open(tag)
        self.value("x", x)
        self.value("y", y)
        self.value("dx", dx)
        self.value("dy", dy)
        if bitmap:
            self.value("bitmap", bitmap)
        self.close(tag)

    def colour(self, tag, r, g, b):
        self.open(tag)
        self.value("r", r)
        self.value("g", g)
        self.value("b", b)
        self.close(tag)

    def properties(self, name, x, y, dx, dy):
        self.open("properties")
        self.value("name", name)
        self.value("x", x)
        self.value("y", y)
        self.value("dx", dx)
        self.value("dy", dy)
        self.close("properties")

    def text(self):
        return "\n".join(self.lines) + "\n"


class Layout:
    """Writes the widgets of the windows from the places of their pictures."""

    def __init__(self, description, buttons, bars):
        self.d = description
        self.buttons = buttons
        self.bars = bars

    def state(self, action, art, events=None):
        d = self.d
        x, w, h = self.buttons[art]
        d.open("state")
        d.value("action", action)
        for tag, row in (("normalArea", 0), ("overArea", 1), ("clickedArea", 2)):
            d.area(tag, x, row * CELL, w, h, "buttons")
        if events:
            d.open("events")
            for tag, script in events:
                d.value(tag, script)
            d.close("events")
        d.close("state")

    def button(self, name, x, y, states):
        """states: (action, picture[, events]) for each state in order."""
        _, w, h = self.buttons[states[0][1]]
        self.d.open("button")
        self.d.properties(name, x, y, w, h)
        for state in states:
            self.state(*state)
        self.d.close("button")

    def bar(self, action, art, x, y, minimum, maximum, initial, filled=False):
        d = self.d
        place = self.bars[art]
        w, h = BARS[art][0], place["h"]
        d.open("scrollbar")
        d.value("action", action)
        d.properties(action, x, y, w, h)
        d.value("type", "FILLED" if filled else "NORMAL")
        d.value("orientation", "HORIZONTAL")
        d.value("minValue", minimum)
        d.value("maxValue", maximum)
        d.value("initialValue", initial)
        d.value("initialFillValue", minimum)
        d.value("pixelStart", 0)
        d.value("cursorOffset", 0)
        d.area("scrollBarArea", place["track"][0], place["track"][1], w, h, "bars")
        if filled:
            d.area("scrollBarFilledArea", place["filled"][0], place["filled"][1], w, h, "bars")
        d.area("cursorArea", place["cursor"][0], place["cursor"][1], place["thumb"], h, "bars")
        d.area("clickedCursorArea", place["clicked"][0], place["clicked"][1], place["thumb"], h, "bars")
        d.close("scrollbar")

    def label(self, name, x, y, width, caption=None):
        d = self.d
        d.open("label")
        d.properties(name, x, y, width, pixel_font.HEIGHT)
        d.value("font", "lcd")
        if caption:
            d.value("caption", caption)
        d.close("label")

    def layer(self, name, bitmap, w, h, mode="NORMAL"):
        d = self.d
        d.open("layer")
        d.value("name", name)
        d.value("mode", mode)
        d.point("position", 0, 0)
        d.area("layerArea", 0, 0, w, h, bitmap)

    def playback_area(self, margins):
        d = self.d
        d.open("playbackArea")
        d.area("playArea", *margins)
        d.colour("backColor", *BACK_RGB)
        d.value("logo", "logo")
        d.open("hotspot")
        for tag, v in zip(("x", "y", "dx", "dy"), HOTSPOT):
            d.value(tag, v)
        d.value("url", "https://zembplayer.example/")
        d.close("hotspot")
        d.close("playbackArea")

    def resize_policy(self, top, left, right, bottom):
        d = self.d
        d.open("resizePolicy")
        for tag, area in (("top", top), ("left", left), ("right", right), ("bottom", bottom)):
            d.open(tag)
            d.area("area", *area)
            d.close(tag)
        d.close("resizePolicy")


PLAY_PAUSE = lambda size="": [("PLAY", "play" + size), ("PAUSE", "pause" + size)]


def describe(buttons, bars):
    d = Description()
    lay = Layout(d, buttons, bars)
    d.open("skin")
    d.comment("The Zemb Player's Default skin, drawn by tools/default-skin/make_default_skin.py.")
    d.open("properties")
    d.value("skinName", "Zemb Default")
    d.value("author", "The Zemb Player developers")
    d.value("authorEmail", "skins@zembplayer.example")
    d.value("version", "1.0")
    d.value("comment", "Default skin for the Zemb Player 2.0")
    d.value("screenshot", "preview.bmp")
    d.close("properties")
    for name, file in (("mainBody", "main-body.bmp"), ("mainDrawer", "main-drawer.png"),
                       ("mainControls", "main-controls.png"), ("compactBody", "compact.bmp"),
                       ("fullscreenBody", "fullscreen.bmp"), ("logo", "logo.bmp"), ("buttons", "buttons.png"),
                       ("bars", "bars.png"), ("font", "font.png")):
        d.open("bitmap")
        d.value("name", name)
        d.value("file", file)
        d.close("bitmap")
    d.open("bitmapfont")
    d.value("name", "lcd")
    d.value("bitmap", "font")
    d.value("charwidth", pixel_font.WIDTH + 1)
    d.value("charheight", pixel_font.HEIGHT)
    d.close("bitmapfont")

    # The main window: a title band to drag, the video, the control deck
    # and a drawer of key hints below the deck.
    d.open("window")
    d.value("name", "MAIN")
    d.point("position", 120, 90)
    d.point("size", MAIN_W, MAIN_H)
    d.colour("maskColor", 255, 0, 255)
    lay.resize_policy((SPLIT_TOP, 0, 1, TITLE_H), (0, SPLIT_SIDE, MARGINS[0], 1),
                      (MAIN_W - MARGINS[2], SPLIT_SIDE, MARGINS[2], 1), (SPLIT_BOTTOM, DECK_Y, 1, MAIN_H - DECK_Y))
    lay.playback_area(MARGINS)
    lay.layer("body", "mainBody", MAIN_W, MAIN_H)
    d.close("layer")
    lay.layer("drawer", "mainDrawer", MAIN_W, MAIN_H, "TRANSPARENT")
    d.close("layer")
    # With a resize policy only the last layer takes the pointer: every
    # button and bar stands on it.
    lay.layer("controls", "mainControls", MAIN_W, MAIN_H)
    lay.button("MENU", 6, 4, [("MENU", "menu")])
    lay.button("MINIMIZE", 428, 4, [("MINIMIZE", "minimize")])
    lay.button("CLOSE", 452, 4, [("CLOSE", "close")])
    lay.bar("PROGRESS", "progress", 12, 274, 0, 100, 0, filled=True)
    lay.button("REWIND", 12, 301, [("REWIND", "rewind")])
    lay.button("PLAY_PAUSE", 44, 297, PLAY_PAUSE())
    lay.button("STOP", 84, 301, [("STOP", "stop")])
    lay.button("FASTFORWARD", 114, 301, [("FASTFORWARD", "forward")])
    lay.button("LOAD", 148, 301, [("LOAD", "eject")])
    lay.label("FILENAME", 190, 298, 120, "Drop a movie here")
    lay.label("TIME", 190, 319, 50)
    lay.label("TOTALTIME", 272, 319, 50)
    lay.bar("VOLUME", "volume", 352, 298, 0, 100, 80)
    lay.bar("QUALITY", "quality", 352, 320, 0, 6, 4)
    lay.button("FULLSCREEN", 426, 296, [("FULLSCREEN", "fullscreen")])
    lay.button("COMPACT", 450, 296, [("COMPACT", "compact")])
    lay.button("DRAWER", 426, 320, [
        ("TRIGGER", "drawerOpen", [("onClick", "layers.drawer.slideVertical(%d)" % DRAWER_H)]),
        ("TRIGGER", "drawerClose", [("onClick", "layers.drawer.slideVertical(0)")])])
    lay.button("RESIZE", 458, 324, [("RESIZE", "grip")])
    d.close("layer")
    d.close("window")

    # The compact window: the video with a slim bar of controls.
    d.open("window")
    d.value("name", "COMPACT")
    d.point("position", 120, 90)
    d.point("size", COMPACT_W, COMPACT_H)
    d.colour("maskColor", 255, 0, 255)
    lay.resize_policy((COMPACT_W // 2, 0, 1, 4), (0, 100, 4, 1), (COMPACT_W - 4, 100, 4, 1),
                      (COMPACT_SPLIT, COMPACT_BAR_Y, 1, COMPACT_H - COMPACT_BAR_Y))
    lay.playback_area((4, 4, 4, COMPACT_H - COMPACT_BAR_Y))
    lay.layer("compact", "compactBody", COMPACT_W, COMPACT_H)
    lay.button("PLAY_PAUSE", 6, 180, PLAY_PAUSE("20"))
    lay.button("STOP", 28, 180, [("STOP", "stop20")])
    lay.bar("PROGRESS", "compactProgress", 54, 186, 0, 100, 0, filled=True)
    lay.label("TIME", 202, 186, 50)
    lay.button("FULLSCREEN", 254, 180, [("FULLSCREEN", "fullscreen")])
    lay.button("COMPACT", 276, 180, [("COMPACT", "compact")])
    lay.button("CLOSE", 298, 180, [("CLOSE", "close")])
    d.close("layer")
    d.close("window")

    # The controls over full-screen video.
    d.open("window")
    d.value("name", "FULLSCREEN")
    d.point("position", 410, 900)
    d.point("size", FULL_W, FULL_H)
    d.colour("maskColor", 255, 0, 255)
    lay.layer("controls", "fullscreenBody", FULL_W, FULL_H)
    lay.button("REWIND", 16, 10, [("REWIND", "rewind")])
    lay.button("PLAY_PAUSE", 48, 6, PLAY_PAUSE())
    lay.button("STOP", 88, 10, [("STOP", "stop")])
    lay.button("FASTFORWARD", 120, 10, [("FASTFORWARD", "forward")])
    lay.bar("PROGRESS", "fullProgress", 158, 10, 0, 100, 0, filled=True)
    lay.label("TIME", 160, 28, 50)
    lay.label("TOTALTIME", 306, 28, 50)
    lay.bar("VOLUME", "fullVolume", 366, 19, 0, 100, 80)
    lay.button("FULLSCREEN", 426, 14, [("FULLSCREEN", "windowed")])
    d.close("layer")
    d.close("window")
    d.close("skin")
    return d.text()

# ---- the browser's preview

def preview(body, drawer_unused, controls, buttons_sheet, buttons, bars_sheet, bars, font, logo_picture):
    """MAIN as the player shows it at first, fitted into 360 x 255."""
    c = Canvas(MAIN_W, BODY_H)
    c.paste(body.crop(0, 0, MAIN_W, BODY_H), 0, 0)
    c.paste(controls.crop(0, 0, MAIN_W, BODY_H), 0, 0)
    for name, x, y, art in (("MENU", 6, 4, "menu"), ("MINIMIZE", 428, 4, "minimize"), ("CLOSE", 452, 4, "close"),
                            ("REWIND", 12, 301, "rewind"), ("PLAY_PAUSE", 44, 297, "play"), ("STOP", 84, 301, "stop"),
                            ("FASTFORWARD", 114, 301, "forward"), ("LOAD", 148, 301, "eject"),
                            ("FULLSCREEN", 426, 296, "fullscreen"), ("COMPACT", 450, 296, "compact"),
                            ("DRAWER", 426, 320, "drawerOpen"), ("RESIZE", 458, 324, "grip")):
        bx, w, h = buttons[art]
        c.paste(buttons_sheet.crop(bx, 0, w, h), x, y)
    for art, x, y, value, low, high in (("progress", 12, 274, 0, 0, 100), ("volume", 352, 298, 80, 0, 100),
                                        ("quality", 352, 320, 4, 0, 6)):
        place = bars[art]
        w, h = BARS[art][0], place["h"]
        c.paste(bars_sheet.crop(place["track"][0], place["track"][1], w, h), x, y)
        travel = w - place["thumb"]
        c.paste(bars_sheet.crop(place["cursor"][0], place["cursor"][1], place["thumb"], h),
                x + (value - low) * travel // (high - low), y)
    advance = pixel_font.WIDTH + 1
    for text, x, y in (("Drop a movie here", 190, 298), ("00:00:00", 190, 319), ("00:00:00", 272, 319)):
        for i, char in enumerate(text):
            g = pixel_font.ORDER.index(char)
            c.paste(font.crop(g * advance, 0, advance, pixel_font.HEIGHT), x + i * advance, y)
    video_w = MAIN_W - MARGINS[0] - MARGINS[2]
    video_h = DECK_Y - TITLE_H
    c.paste(logo_picture, MARGINS[0] + (video_w - LOGO_W) // 2, TITLE_H + (video_h - LOGO_H) // 2)
    # The cut corners show the browser's black.
    out = Canvas(360, 255, rgb("#000000"))
    scale = min(360.0 / MAIN_W, 255.0 / BODY_H)
    w, h = int(MAIN_W * scale), int(BODY_H * scale)
    small = c.scaled(w, h)
    for y in range(h):
        for x in range(w):
            p = small.pixels[y * w + x]
            if abs(p[0] - 1.0) < 0.02 and p[1] < 0.02 and abs(p[2] - 1.0) < 0.02:
                continue
            out.put((360 - w) // 2 + x, (255 - h) // 2 + y, p)
    return out

# ---- making it all

def build():
    pixel_font.check()
    buttons_sheet, buttons = button_sheet()
    bars_sheet, bars = bar_sheet()
    font = font_strip(LCD_TEXT)
    body = main_body()
    drawer = main_drawer()
    controls = main_controls()
    logo_picture = logo()
    files = {
        "skin.zeml": describe(buttons, bars).encode("ascii"),
        "main-body.bmp": body.bmp(),
        "main-drawer.png": drawer.png(),
        "main-controls.png": controls.png(),
        "compact.bmp": compact_body().bmp(),
        "fullscreen.bmp": fullscreen_body().bmp(),
        "logo.bmp": logo_picture.bmp(),
        "buttons.png": buttons_sheet.png(),
        "bars.png": bars_sheet.png(),
        "font.png": font.png(),
        "preview.bmp": preview(body, drawer, controls, buttons_sheet, buttons, bars_sheet, bars, font,
                               logo_picture).bmp(),
    }
    return files


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    files = build()
    target = argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    temporary = target + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(files):
            # A fixed date keeps the archive the same from build to build.
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, files[name])
    os.replace(temporary, target)
    if len(argv) == 3:
        os.makedirs(argv[2], exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(argv[2], name), "wb") as out:
                out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
