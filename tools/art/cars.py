"""Top-down cars, front pointing up, 128 x 224.

Five body styles: sedan (base colours), sports (_2, racing stripes and
spoiler), pickup (_3, open bed), formula (_4, open wheels and wings) and
muscle (_5, hood scoop, flames and a checker band).
"""
import numpy as np

from canvas import (Canvas, body_outline, bezier, darken, dilate, erode, gblur, lighten,
                    minus, mix, rgb, rounded, smoothstep, union)

W, H = 128, 224
CX = W / 2.0

# id, style, paint, accent (stripes / wings / flames)
CARS = [
    ("yellow", "sedan", "#FFC62E", None),
    ("red", "sedan", "#E8303A", None),
    ("pink", "sedan", "#FF5EA8", None),
    ("blue", "sedan", "#2E7BFF", None),
    ("green", "sedan", "#2CC85A", None),
    ("orange", "sedan", "#FF8424", None),
    ("white", "sedan", "#EEF1F6", None),
    ("black", "sedan", "#2A2D37", None),
    ("green_2", "sports", "#22D36E", "#F4F6FA"),
    ("orange_2", "sports", "#FF7A1A", "#1E2029"),
    ("green_3", "pickup", "#3BAA45", "#FFB020"),
    ("white_3", "pickup", "#E9ECF2", "#FFB020"),
    ("yellow_3", "pickup", "#F6B81F", "#FFB020"),
    ("black_2", "sports", "#2A2D37", "#FFC62E"),
    ("white_2", "sports", "#F3F5FA", "#2E7BFF"),
    ("yellow_2", "sports", "#FFD23A", "#1E2029"),
    ("green_4", "formula", "#17C28A", "#FFE03A"),
    ("blue_2", "sports", "#3A6CFF", "#F4F6FA"),
    ("white_4", "formula", "#F5F6F8", "#E8303A"),
    ("black_4", "formula", "#2A2D37", "#FFC62E"),
    ("red_2", "sports", "#F0283A", "#F4F6FA"),
    ("white_5", "muscle", "#F2F2F5", "#E8301C"),
    ("yellow_4", "formula", "#FFE03A", "#1E2029"),
    ("green_5", "muscle", "#7ACC2A", "#FFB020"),
    ("black_3", "pickup", "#2A2D37", "#FFB020"),
]

BODY_BEVEL = 9.0
RUBBER = "#1A1B21"
GLASS_TOP, GLASS_BOTTOM = "#3A5378", "#101828"
CHROME = "#9AA8C0"
DARK = "#15171D"


def is_dark(paint):
    return rgb(paint).mean() < 0.3


class Car:
    def __init__(self, paint, accent):
        self.c = Canvas(W, H)
        self.paint = paint
        self.accent = accent
        self.dark = is_dark(paint)
        self.body = None
        self.body_f = None

    # -- parts -------------------------------------------------------------
    def tires(self, spots):
        """spots: (cx, cy, width, half_length)."""
        c = self.c
        tm = c.mask()
        for x, y, w, hl in spots:
            tm.rrect(x - w / 2, y - hl, x + w / 2, y + hl, w * 0.38)
        m = tm.a
        c.lit(m, RUBBER, bevel=2.5, relief=1.4, glint=0.3, shine=6)
        tread = c.mask()
        for x, y, w, hl in spots:
            k = -hl + 3.0
            while k < hl - 2.5:
                tread.rect(x - w / 2, y + k, x + w / 2, y + k + 1.4)
                k += 4.5
        c.fill(tread.a * erode(m, 0.8), "#3B3E4A", 0.9)
        # A lighter sidewall keeps the rubber readable on the dark floor.
        c.fill(minus(m, erode(m, 1.0)), "#6A7390" if self.dark else "#535A70", 0.8)
        return m

    def paint_body(self, pts, under=None, bevel=BODY_BEVEL, round_px=0.0):
        c = self.c
        m = c.mask().poly(pts).a
        if round_px:
            m = rounded(m, round_px)
        if under is not None:
            # Body darkens the wheels tucked beneath it.
            c.shadow(m, 0, 0, sigma=2.5, opacity=0.75, clip=under)
        glint = 0.7 if self.dark else 0.45
        c.lit(m, self.paint, bevel=bevel, relief=1.15, glint=glint, shine=9)
        self.body = m
        self.body_f, _ = c.shading(m, bevel, 1.15)
        return m

    def rim(self, m, width=1.3, color="#A9C0EA", opacity=0.8):
        """Light rim so dark paint stays readable on the navy floor."""
        band = minus(m, erode(m, width))
        self.c.fill(band, color, opacity)

    def decal(self, m, color, opacity=1.0):
        """Paint onto the body, following its shading."""
        m = m * self.body
        col = rgb(color) if isinstance(color, str) or np.ndim(color) == 1 else color
        col = np.asarray(col, float)
        if col.ndim == 1:
            col = np.broadcast_to(col, self.body.shape + (3,))
        self.c.over(np.clip(col * self.body_f[..., None], 0, 1), m * opacity)

    def gloss(self, m, opacity=0.28, sigma=3.0):
        self.c.fill(gblur(m, sigma * self.c.s) * self.body, "#FFFFFF", opacity)

    def glass(self, pts):
        c = self.c
        m = rounded(c.mask().poly(pts).a, 1.5)
        ys = [p[1] for p in pts]
        y0, y1 = min(ys), max(ys)
        c.grad(m, [(0, GLASS_TOP), (0.5, GLASS_BOTTOM), (1, "#1C2A44")], (0, y0), (0, y1))
        x, y = c.coords()
        s = (x - CX) + (y - y0) * 0.9
        streak = np.exp(-((s + 14) / 5.0) ** 2) * 0.30 + np.exp(-((s + 2) / 1.6) ** 2) * 0.22
        c.fill(m * streak, "#FFFFFF")
        c.fill(minus(m, erode(m, 1.1)), CHROME if not self.dark else "#C4D3F0", 0.7)
        return m

    def roof(self, pts, tint=0.06):
        c = self.c
        m = rounded(c.mask().poly(pts).a, 1.0)
        c.shadow(m, 1.5, 2.5, sigma=2.2, opacity=0.55, clip=self.body)
        col = lighten(self.paint, tint) if not self.dark else lighten(self.paint, 0.05)
        c.lit(m, col, bevel=5.0, relief=1.0, glint=0.6 if self.dark else 0.4, shine=8)
        if self.dark:
            self.rim(m, 1.0, "#8FA6D0", 0.6)
        return m

    def mirrors(self, y, x_off, rx=5.5, ry=3.5):
        c = self.c
        m = c.mask()
        for sx in (-1, 1):
            m.ellipse(CX + sx * x_off, y, rx, ry)
        m = m.a
        c.shadow(m, 1, 2, 1.5, 0.5)
        c.lit(m, self.paint, bevel=2.0, relief=1.0, glint=0.5)
        if self.dark:
            self.rim(m, 0.9, "#A9C0EA", 0.7)

    def headlights(self, spots, shape="ellipse"):
        """spots: (x, y, rx, ry); mirrored to both sides."""
        c = self.c
        house, lamp = c.mask(), c.mask()
        for x, y, rx, ry in spots:
            for sx in (-1, 1):
                px = CX + sx * x
                if shape == "ellipse":
                    house.ellipse(px, y, rx + 1.2, ry + 1.2)
                    lamp.ellipse(px, y, rx, ry)
                else:
                    house.rrect(px - rx - 1.2, y - ry - 1.2, px + rx + 1.2, y + ry + 1.2, 2.5)
                    lamp.rrect(px - rx, y - ry, px + rx, y + ry, 1.8)
        c.fill(house.a, "#262833")
        c.glow(lamp.a, "#FFF0B8", 3.5, 0.85, gain=1.6)
        c.fill(lamp.a, "#FFF6D8")
        c.fill(erode(lamp.a, 1.2), "#FFFFFF")

    def taillights(self, rects, mirrored=True):
        """rects: (x0, y0, x1, y1) in x offsets from the centre line."""
        c = self.c
        house, lamp = c.mask(), c.mask()
        for x0, y0, x1, y1 in rects:
            sides = (-1, 1) if mirrored else (1,)
            for sx in sides:
                a, b = sorted((CX + sx * x0, CX + sx * x1))
                house.rrect(a - 1.0, y0 - 1.0, b + 1.0, y1 + 1.0, 2.0)
                lamp.rrect(a, y0, b, y1, 1.5)
        c.fill(house.a, "#2A1418")
        c.glow(lamp.a, "#FF2A3C", 3.0, 0.8, gain=1.5)
        c.fill(lamp.a, "#FF2D3D")
        c.fill(erode(lamp.a, 0.9), "#FF8C8C", 0.8)

    def line(self, pts, width, color, opacity=1.0):
        m = self.c.mask().polyline(pts, width).a
        self.decal(m, color, opacity)


# -- styles ------------------------------------------------------------------

def sedan(car):
    c = car.c
    under = car.tires([(CX + sx * 45.5, y, 15, 17) for y in (54, 170) for sx in (-1, 1)])

    def hw(v):
        return 44.0 * (0.9 + 0.1 * smoothstep(0.0, 0.25, v)) - 1.5 * smoothstep(0.85, 1.0, v)

    car.paint_body(body_outline(CX, 8, 216, hw, cap0=22, cap1=16, n0=2.6, n1=3.0), under)
    if car.dark:
        car.rim(car.body)
    # Hood creases.
    for sx in (-1, 1):
        car.line([(CX + sx * 15, 28), (CX + sx * 19, 68)], 1.6, darken(car.paint, 0.35), 0.45)
    car.gloss(c.mask().ellipse(CX - 18, 44, 9, 20).a)
    car.gloss(c.mask().ellipse(CX - 20, 190, 8, 12).a, 0.2)
    car.mirrors(80, 45)
    car.glass(body_outline(CX, 70, 172, lambda v: 35.5 - 4.5 * smoothstep(0.3, 1.0, v),
                           cap0=9, cap1=9, n0=2.2))
    r = car.roof(body_outline(CX, 100, 150, lambda v: 30.0 - 1.5 * v, cap0=6, cap1=6, n0=3.5))
    car.gloss(c.mask().ellipse(CX - 12, 116, 8, 12).a * r, 0.25, 2.0)
    # Grille between the headlights.
    g = c.mask().rrect(CX - 14, 11, CX + 14, 16, 2).a
    car.decal(g, "#23252E")
    car.headlights([(27, 19.5, 8.5, 4.2)])
    car.taillights([(20, 208, 36, 212)])


def sports(car):
    c = car.c
    under = car.tires([(CX + sx * 44.5, 56, 14, 16) for sx in (-1, 1)] +
                      [(CX + sx * 45.5, 172, 17, 19) for sx in (-1, 1)])

    def hw(v):
        return 31.0 + 12.0 * smoothstep(0.0, 0.4, v) + 1.5 * smoothstep(0.6, 0.8, v)

    car.paint_body(body_outline(CX, 6, 218, hw, cap0=26, cap1=12, n0=2.2, n1=3.5), under)
    if car.dark:
        car.rim(car.body)
    stripes = c.mask().rect(CX - 11, 0, CX - 5, H).rect(CX + 5, 0, CX + 11, H).a
    car.decal(stripes, car.accent)
    # Side intakes ahead of the rear wheels, hood vents.
    vents = c.mask()
    for sx in (-1, 1):
        vents.poly([(CX + sx * 41, 136), (CX + sx * 37, 140), (CX + sx * 37, 156), (CX + sx * 41, 152)])
        for k in range(3):
            vents.rrect(CX + sx * 16 - 4, 58 + k * 5, CX + sx * 16 + 4, 59.6 + k * 5, 0.8)
    car.decal(vents.a, DARK, 0.85)
    car.gloss(c.mask().ellipse(CX - 20, 56, 6, 18).a)
    car.mirrors(92, 40, 5, 3.2)
    car.glass(body_outline(CX, 84, 160, lambda v: 29.5 - 9.0 * smoothstep(0.35, 1.0, v),
                           cap0=10, cap1=12, n0=2.2, n1=2.0))
    r = car.roof(body_outline(CX, 104, 140, lambda v: 25.5 - 4.0 * v, cap0=6, cap1=6, n0=3.0))
    car.body, saved = r, car.body
    car.body_f = c.shading(r, 5.0)[0]
    car.decal(stripes, car.accent)
    car.body = saved
    car.body_f = c.shading(saved, BODY_BEVEL, 1.15)[0]
    # Rear spoiler with the stripes carried over it.
    sp = c.mask().rrect(CX - 44, 194, CX + 44, 203, 3).a
    c.shadow(sp, 1, 3, 2.0, 0.6)
    c.lit(sp, darken(car.paint, 0.12), bevel=2.5, relief=1.2, glint=0.5)
    c.fill(sp * stripes, car.accent)
    plates = c.mask().rrect(CX - 45, 192, CX - 40, 205, 1.5).rrect(CX + 40, 192, CX + 45, 205, 1.5).a
    c.lit(plates, "#1E2029", bevel=1.2, glint=0.4)
    if car.dark:
        car.rim(sp, 0.9, "#A9C0EA", 0.7)
    car.headlights([(18, 20, 8, 3.4)])
    car.taillights([(20, 209, 38, 213)])


def pickup(car):
    c = car.c
    under = car.tires([(CX + sx * 47, y, 17, 19) for y in (50, 172) for sx in (-1, 1)])
    car.paint_body(body_outline(CX, 8, 216, lambda v: 46.0 - 1.0 * (1 - smoothstep(0, 0.1, v)),
                                cap0=12, cap1=6, n0=3.5, n1=4.0), under, bevel=7.0)
    if car.dark:
        car.rim(car.body)
    # Bed: dark tub with ribs and wheel arches.
    bed = c.mask().rrect(CX - 38, 122, CX + 38, 205, 4).a
    c.fill(bed, darken(car.paint, 0.6) if not car.dark else "#17181E")
    c.shadow(minus(car.body, bed), 1.5, 2.5, 2.5, 0.7, clip=bed)
    ribs = c.mask()
    for x in (-24, -8, 8, 24):
        ribs.rrect(CX + x - 1.6, 126, CX + x + 1.6, 202, 1.6)
    c.lit(ribs.a * bed, darken(car.paint, 0.45) if not car.dark else "#2E313C", bevel=1.0, glint=0.3)
    arches = c.mask().rrect(CX - 39, 156, CX - 30, 188, 4).rrect(CX + 30, 156, CX + 39, 188, 4).a
    c.lit(arches * bed, darken(car.paint, 0.3) if not car.dark else "#2E313C", bevel=2.0, glint=0.3)
    tg = c.mask().rrect(CX - 8, 208, CX + 8, 211, 1.2).a
    car.decal(tg, DARK, 0.8)
    car.gloss(c.mask().ellipse(CX - 22, 30, 10, 14).a)
    car.mirrors(66, 48, 6, 4)
    car.glass(body_outline(CX, 58, 116, lambda v: 39.0 - 1.0 * v, cap0=7, cap1=4, n0=3.0))
    r = car.roof(body_outline(CX, 78, 110, 35.0, cap0=5, cap1=4, n0=4.0))
    # Roof light bar.
    bar = c.mask().rrect(CX - 24, 81, CX + 24, 87, 2.5).a
    c.shadow(bar, 1, 2, 1.5, 0.5)
    c.lit(bar, "#22242C", bevel=1.5, glint=0.5)
    lamps = c.mask()
    for x in (-18, -6, 6, 18):
        lamps.rrect(CX + x - 4, 82.5, CX + x + 4, 85.5, 1.2)
    c.glow(lamps.a, car.accent, 2.0, 0.7, gain=1.4)
    c.fill(lamps.a, lighten(car.accent, 0.35))
    # Grille with chrome bars.
    g = c.mask().rrect(CX - 22, 10, CX + 22, 19, 2).a
    car.decal(g, "#1F2129")
    bars = c.mask()
    for k in range(3):
        bars.rect(CX - 20, 11.5 + k * 2.7, CX + 20, 12.6 + k * 2.7)
    c.fill(bars.a * g, CHROME, 0.85)
    car.headlights([(34, 15, 6, 4)], shape="rect")
    car.taillights([(39, 195, 44, 213)])


def formula(car):
    c = car.c
    # Suspension arms under everything.
    arms = c.mask()
    for sx in (-1, 1):
        arms.polyline([(CX + sx * 8, 40), (CX + sx * 38, 46)], 2.4)
        arms.polyline([(CX + sx * 8, 54), (CX + sx * 38, 46)], 2.4)
        arms.polyline([(CX + sx * 20, 166), (CX + sx * 36, 174)], 2.6)
        arms.polyline([(CX + sx * 20, 184), (CX + sx * 36, 174)], 2.6)
    c.lit(arms.a, "#3A3E4A", bevel=0.8, glint=0.4)
    car.tires([(CX + sx * 45, 46, 20, 17) for sx in (-1, 1)] +
              [(CX + sx * 44, 174, 24, 21) for sx in (-1, 1)])
    ys = [14, 40, 90, 106, 116, 160, 186, 206]
    ws = [6.5, 9.0, 14.0, 26.0, 31.0, 31.0, 17.0, 12.0]
    body = car.paint_body(
        body_outline(CX, 14, 206, lambda v: float(np.interp(14 + v * 192, ys, ws)),
                     cap0=6, cap1=4, n0=2.0, n1=3.0), None, bevel=6.0, round_px=2.5)
    if car.dark:
        car.rim(body)
    stripe = c.mask().rect(CX - 3, 0, CX + 3, 96).a
    car.decal(stripe, car.accent)
    side = c.mask().rect(CX - 32, 138, CX - 24, 164).rect(CX + 24, 138, CX + 32, 164).a
    car.decal(side, car.accent)
    intakes = c.mask().ellipse(CX - 22, 112, 6, 3).ellipse(CX + 22, 112, 6, 3).a
    car.decal(intakes, DARK, 0.9)
    car.gloss(c.mask().ellipse(CX - 16, 140, 5, 16).a, 0.3)
    # Cockpit, helmet, halo, roll hoop intake.
    pit = c.mask().rrect(CX - 11, 96, CX + 11, 138, 10).a
    c.fill(pit, "#111318")
    c.shadow(minus(body, pit), 1, 2, 2, 0.8, clip=pit)
    helmet = c.mask().circle(CX, 122, 9.5).a
    c.shadow(helmet, 1, 2, 1.5, 0.6)
    c.lit(helmet, car.accent if not is_dark(car.accent) else "#F4F6FA", bevel=4, relief=1.2, glint=0.7)
    visor = c.mask().ellipse(CX, 117, 7, 3.2).a * helmet
    c.fill(visor, "#1A2438")
    c.fill(visor * np.clip(c.coords()[0] < CX - 1, 0, 1), "#7FA6E0", 0.5)
    halo = c.mask().arc(CX, 110, 12, 200, 340, 2.6).polyline([(CX, 98), (CX, 90)], 2.6).a
    c.shadow(halo, 1, 2, 1.2, 0.5)
    c.lit(halo, "#3C404C", bevel=0.8, glint=0.6)
    hoop = c.mask().ellipse(CX, 144, 5, 4).a
    c.fill(hoop, DARK)
    # Wings.
    fw = c.mask().rrect(CX - 50, 8, CX + 50, 21, 4).a
    c.shadow(fw, 1, 2.5, 2, 0.6)
    c.lit(fw, car.paint, bevel=3, relief=1.2, glint=0.55)
    flap = c.mask().rect(CX - 48, 16, CX + 48, 17.4).a * fw
    c.fill(flap, DARK, 0.7)
    ends = c.mask().rrect(CX - 52, 6, CX - 46, 23, 2).rrect(CX + 46, 6, CX + 52, 23, 2).a
    c.lit(ends, car.accent, bevel=1.2, glint=0.5)
    if car.dark:
        car.rim(fw, 0.9, "#A9C0EA", 0.7)
    car.headlights([(32, 12.5, 6, 2.4)])
    rw = c.mask().rrect(CX - 42, 198, CX + 42, 212, 3).a
    c.shadow(rw, 1, 3, 2, 0.6)
    c.lit(rw, car.accent, bevel=2.5, relief=1.2, glint=0.55)
    slot = c.mask().rect(CX - 40, 204, CX + 40, 205.4).a * rw
    c.fill(slot, DARK, 0.6)
    rends = c.mask().rrect(CX - 45, 196, CX - 39, 214, 2).rrect(CX + 39, 196, CX + 45, 214, 2).a
    c.lit(rends, "#1E2029", bevel=1.2, glint=0.5)
    car.taillights([(40, 208, 44, 213)])
    car.taillights([(-4, 214, 4, 218)], mirrored=False)


def _flames(cx, side):
    """One hood flame sheet, tongues licking back from the nose."""
    s = side
    tips = [(45, 30, 43, 60), (39, 34, 33, 82), (28, 38, 22, 72), (17, 33, 12, 58)]
    pts = [(cx + s * 9, 8), (cx + s * 47, 8), (cx + s * 47, 24)]
    prev = pts[-1]
    for vx, vy, tx, ty in tips:
        valley = (cx + s * vx, vy)
        tip = (cx + s * tx, ty)
        pts += bezier(prev, (prev[0], (prev[1] + valley[1]) / 2 + 4), valley, 8)[1:]
        pts += bezier(valley, (valley[0] + s * 1.5, (valley[1] + ty) / 2), tip, 12)[1:]
        prev = tip
    pts += bezier(prev, (cx + s * 9, prev[1] - 18), (cx + s * 9, 28), 12)[1:]
    return pts


def muscle(car):
    c = car.c
    pipes = c.mask().capsule(CX - 50, 94, CX - 50, 132, 2.6).capsule(CX + 50, 94, CX + 50, 132, 2.6).a
    c.lit(pipes, "#B9C3D6", bevel=1.0, relief=1.2, glint=0.8)
    under = car.tires([(CX + sx * 46, 56, 15, 17) for sx in (-1, 1)] +
                      [(CX + sx * 46.5, 172, 18, 19) for sx in (-1, 1)])

    def hw(v):
        bump = np.exp(-((v - 0.55) / 0.12) ** 2)
        return 47.5 - 2.5 * bump - 2.0 * (1 - smoothstep(0.0, 0.1, v))

    car.paint_body(body_outline(CX, 6, 218, hw, cap0=12, cap1=12, n0=3.2), under)
    if car.dark:
        car.rim(car.body)
    # Flames: orange sheet, yellow core, dark red rim.
    fl = c.mask()
    for s in (-1, 1):
        fl.poly(_flames(CX, s))
    fl = rounded(fl.a, 1.0)
    car.decal(minus(np.clip(gblur(fl, 1.2 * c.s) * 2.5, 0, 1), fl), "#8A1A0C", 0.55)
    car.decal(fl, c.ramp([(0, "#FFE04A"), (0.35, "#FF9A1E"), (1, car.accent)], (0, 8), (0, 80)))
    core = c.mask()
    for s in (-1, 1):
        core.poly([(x, 8 + (y - 8) * 0.55) for x, y in _flames(CX, s)])
    core = rounded(core.a, 1.0) * fl
    car.decal(core, "#FFF07A", 0.85)
    # Checker band over the rear deck.
    chk = c.mask()
    sq = 6.0
    for row in range(2):
        for col in range(-9, 9):
            if (row + col) % 2 == 0:
                x0 = CX + col * sq
                chk.rect(x0, 184 + row * sq, x0 + sq, 184 + (row + 1) * sq)
    band = c.mask().rect(0, 184, W, 196).a
    car.decal(band, "#F7F7FA")
    car.decal(chk.a, "#1B1C22")
    car.line([(CX - 44, 201), (CX + 44, 201)], 1.4, DARK, 0.6)
    car.gloss(c.mask().ellipse(CX - 22, 100, 7, 14).a, 0.25)
    car.mirrors(100, 47)
    car.glass(body_outline(CX, 96, 170, lambda v: 38.0 - 3.0 * v, cap0=10, cap1=10, n0=2.6))
    r = car.roof(body_outline(CX, 118, 158, 33.0, cap0=6, cap1=6, n0=4.0))
    car.gloss(c.mask().ellipse(CX - 14, 130, 7, 10).a * r, 0.22, 2.0)
    # Hood scoop.
    scoop = c.mask().rrect(CX - 13, 38, CX + 13, 74, 6).a
    c.shadow(scoop, 1.5, 3, 2.5, 0.6, clip=car.body)
    c.lit(scoop, lighten(car.paint, 0.04), bevel=4, relief=1.1, glint=0.5)
    mouth = c.mask().rrect(CX - 10, 41, CX + 10, 47, 2).a
    c.fill(mouth, "#121318")
    c.fill(c.mask().rect(CX - 9, 42.5, CX + 9, 43.5).a * mouth, "#555A66", 0.8)
    g = c.mask().rrect(CX - 16, 11, CX + 16, 21, 2).a
    car.decal(g, "#1F2129")
    c.fill(c.mask().rect(CX - 14, 15.5, CX + 14, 16.5).a, CHROME, 0.8)
    car.headlights([(36, 17, 5, 5), (24, 17, 4.5, 4.5)])
    car.taillights([(15, 208, 26, 213), (29, 208, 42, 213)])


STYLES = {"sedan": sedan, "sports": sports, "pickup": pickup, "formula": formula, "muscle": muscle}


def halo(c, color="#C9D6FF", width=2.2, opacity=0.9, glow=0.45):
    """A light edge and a soft glow behind the whole car, so a dark car reads on
    the navy floor: painted under what is there, never over the paint."""
    sil = np.clip(c.a, 0.0, 1.0)
    edge = np.clip(dilate(sil, width) - sil, 0.0, 1.0) * opacity
    soft = np.clip(gblur(dilate(sil, width), 2.0 * c.s) * 1.4, 0.0, 1.0) * glow
    under = np.clip(np.maximum(edge, soft), 0.0, 1.0) * (1.0 - sil)
    col = rgb(color)
    c.p = c.p + col[None, None, :] * under[..., None]
    c.a = c.a + under


def draw_car(style, paint, accent):
    car = Car(paint, accent)
    STYLES[style](car)
    if car.dark:
        halo(car.c)
    return car.c


def make_cars(out_dir):
    made = []
    for cid, style, paint, accent in CARS:
        path = "%s/car_%s.png" % (out_dir, cid)
        draw_car(style, paint, accent).save(path)
        made.append(path)
    return made
