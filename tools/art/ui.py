"""Menu art for a 1080 x 1920 portrait screen: panels, buttons, logo, icons,
tutorial hand and the level-up banner."""
import math

import numpy as np
from PIL import Image

from canvas import (SS, Canvas, dilate, erode, gblur, lighten, minus, rgb, rounded,
                    star_points, union)
from items import draw_gem, sparkle
import cars

WHITE = "#FFFFFF"


# -- panels and buttons --------------------------------------------------------

def panel(path):
    """Tintable 9-slice panel, 64 px corners."""
    c = Canvas(512, 512)
    outer = c.mask().rrect(0, 0, 512, 512, 64).a
    inner = c.mask().rrect(7, 7, 505, 505, 57).a
    c.fill(outer, "#C3CAD6")
    c.grad(inner, [(0, "#FFFFFF"), (1, "#EEF1F6")], (0, 7), (0, 505))
    # Soft inner shade along the rim, heavier at the top as if inset.
    c.shadow(minus(np.ones_like(inner), inner), 0, 5, 9, 0.18, color="#5A6478", clip=inner)
    c.fill(minus(c.mask().rrect(16, 14, 496, 40, 24).a, c.mask().rrect(16, 19, 496, 44, 24).a),
           "#FFFFFF", 0.6)
    c.save(path)


def button(path):
    """Pill button with a darker lip underneath."""
    c = Canvas(512, 160)
    lip = c.mask().rrect(0, 10, 512, 160, 75).a
    face = c.mask().rrect(0, 0, 512, 144, 72).a
    c.grad(lip, [(0, "#AEB6C5"), (1, "#969FB0")], (0, 10), (0, 160))
    c.shadow(face, 0, 3, 3, 0.25, color="#3A4254", clip=lip)
    c.grad(face, [(0, "#FFFFFF"), (0.6, "#F5F7FA"), (1, "#E6EAF1")], (0, 0), (0, 144))
    gloss = c.mask().rrect(26, 10, 486, 62, 28).a
    c.grad(gloss, [(0, "#FFFFFF"), (1, "#FFFFFF")], (0, 10), (0, 62), 0.55)
    c.fill(minus(face, erode(face, 2.5)), "#D5DBE5", 0.6)
    c.save(path)


def button_round(path):
    c = Canvas(192, 192)
    lip = c.mask().circle(96, 103, 88).a
    face = c.mask().circle(96, 90, 88).a
    c.grad(lip, [(0, "#AEB6C5"), (1, "#969FB0")], (0, 15), (0, 191))
    c.shadow(face, 0, 3, 3, 0.25, color="#3A4254", clip=lip)
    c.radial(face, (80, 60), 140, [(0, "#FFFFFF"), (0.55, "#F3F5F9"), (1, "#E0E5EE")])
    gloss = c.mask().ellipse(84, 40, 52, 22).a
    c.fill(gloss, "#FFFFFF", 0.5)
    c.fill(minus(face, erode(face, 2.5)), "#D5DBE5", 0.6)
    c.save(path)


# -- title and banners ---------------------------------------------------------

def shear_mask(m, shear, cy, s=SS):
    """Lean a mask to the right by `shear` (x shift per px of height)."""
    img = Image.fromarray(np.clip(m * 255 + 0.5, 0, 255).astype(np.uint8), "L")
    out = img.transform(img.size, Image.AFFINE, (1, shear, -shear * cy * s, 0, 1, 0),
                        resample=Image.BICUBIC)
    return np.asarray(out, float) / 255.0


def car_sprite(style, paint, accent, length, angle):
    """A car rendered at SS scale, scaled and rotated (degrees, ccw)."""
    cv = cars.draw_car(style, paint, accent)
    a = np.clip(cv.a, 0, 1)
    col = np.where(a[..., None] > 1e-6, cv.p / np.maximum(a, 1e-6)[..., None], 0)
    img = Image.fromarray((np.dstack([np.clip(col, 0, 1), a]) * 255 + 0.5).astype(np.uint8), "RGBA")
    k = length * SS / img.height
    img = img.resize((max(1, int(img.width * k)), int(length * SS)), Image.LANCZOS)
    return img.rotate(angle, resample=Image.BICUBIC, expand=True)


def paste_sprite(c, img, cx, cy):
    """Composite a straight-alpha SS-scale image centred on (cx, cy)."""
    layer = np.zeros(c.a.shape + (4,))
    x0 = int(round(cx * c.s - img.width / 2))
    y0 = int(round(cy * c.s - img.height / 2))
    arr = np.asarray(img, float) / 255.0
    layer[y0:y0 + img.height, x0:x0 + img.width] = arr
    c.over(layer[..., :3], layer[..., 3])


def logo(path):
    W, H = 900, 300
    c = Canvas(W, H)
    cy = 122
    txt = c.mask().text(450, cy, "ZIGTAIL", 172, spacing=4).a
    txt = shear_mask(txt, 0.16, cy)
    dark = dilate(txt, 7)
    neon = dilate(txt, 12)
    # Zigzag trail with tail orbs, ending at a little car.
    zz = [(120, 262), (210, 238), (300, 262), (390, 238), (480, 262), (570, 238), (660, 262), (738, 242)]
    trail = c.mask().polyline(zz, 7).a
    c.glow(trail, "#29E7FF", 6, 0.9, gain=1.5)
    c.fill(trail, "#9CF6FF")
    orbs = c.mask()
    for (x0, y0), (x1, y1) in zip(zz, zz[1:]):
        orbs.circle(x0, y0, 8)
    orbs = orbs.a
    c.glow(orbs, "#FFFFFF", 4, 0.6, gain=1.5)
    c.lit(orbs, "#F2F8FF", bevel=3, glint=0.6)
    ang = math.degrees(math.atan2(-(242 - 262), 738 - 660))
    paste_sprite(c, car_sprite("sports", "#FFC62E", "#1E2029", 82, ang - 90), 782, 232)
    # Letters: neon rim, dark stroke, extruded depth, gradient face, gloss.
    c.glow(neon, "#FF3DB4", 16, 0.75, gain=1.2)
    c.fill(neon, "#2BE4FF")
    c.fill(minus(neon, erode(neon, 2.0)), "#C8FAFF", 0.8)
    c.fill(dark, "#170F3D")
    depth = np.roll(txt, int(7 * c.s), axis=0) * dark
    c.fill(depth, "#7A1E6E")
    face = c.ramp([(0, "#FFF68A"), (0.45, "#FFB43A"), (1, "#FF3D8A")], (0, cy - 62), (0, cy + 62))
    c.lit(txt, face, bevel=3.0, relief=1.1, glint=0.5, shine=8)
    x, y = c.coords()
    c.fill(txt * (y < cy - 8), "#FFFFFF", 0.22)
    sparkle(c, 118, 50, 16)
    sparkle(c, 842, 70, 11, 0.9)
    c.save(path)


def levelup(path):
    W, H = 800, 240
    c = Canvas(W, H)
    # Ribbon tails behind the band.
    tails = c.mask()
    tails.poly([(30, 104), (140, 104), (140, 196), (30, 196), (66, 150)])
    tails.poly([(770, 104), (660, 104), (660, 196), (770, 196), (734, 150)])
    tails = tails.a
    c.shadow(tails, 0, 6, 6, 0.4)
    c.lit(tails, "#8A2EE0", bevel=4, relief=1.0, glint=0.3)
    folds = c.mask().poly([(110, 170), (140, 170), (140, 196)]).poly([(690, 170), (660, 170), (660, 196)]).a
    c.fill(folds, "#3E0F72")
    band = c.mask().rrect(96, 62, 704, 172, 22).a
    c.shadow(band, 0, 6, 7, 0.45)
    col = c.ramp([(0, "#FF4FA3"), (0.5, "#E23CE0"), (1, "#9A3CFF")], (96, 0), (704, 0))
    c.lit(band, col, bevel=6, relief=1.0, glint=0.45, shine=8)
    c.fill(minus(erode(band, 5), erode(band, 8)), "#FFD4F2", 0.55)
    # Title text.
    txt = c.mask().text(400, 120, "LEVEL UP!", 84, spacing=3).a
    outline = dilate(txt, 6)
    c.shadow(outline, 0, 5, 3, 0.5, color="#2A0648")
    c.fill(outline, "#2E0B52")
    face = c.ramp([(0, "#FFFFFF"), (0.5, "#FFF28A"), (1, "#FFC21E")], (0, 88), (0, 152))
    c.lit(txt, face, bevel=2.0, relief=1.0, glint=0.5)
    # Stars crowning the band.
    stars = c.mask()
    for x, y, r in [(400, 36, 30), (326, 50, 19), (474, 50, 19)]:
        stars.poly(star_points(x, y, r, r * 0.45))
    stars = rounded(stars.a, 1.2)
    c.glow(stars, "#FFE14A", 6, 0.8, gain=1.4)
    c.fill(dilate(stars, 3), "#8A4A00")
    c.lit(stars, c.ramp([(0, "#FFF6A0"), (1, "#FFB020")], (0, 6), (0, 70)), bevel=3, glint=0.6)
    confetti = [(60, 40, 7, "#39E6FF"), (744, 52, 8, "#FFE14A"), (150, 222, 6, "#FF4FA3"),
                (640, 220, 7, "#39E6FF"), (230, 30, 5, "#FFE14A"), (572, 26, 6, "#FF4FA3"),
                (20, 210, 5, "#FFE14A"), (782, 200, 5, "#FF4FA3")]
    for x, y, r, col in confetti:
        m = c.mask().poly(star_points(x, y, r * 1.4, r * 0.6)).a
        c.glow(m, col, 3, 0.7, gain=1.5)
        c.fill(m, col)
    sparkle(c, 250, 86, 12)
    sparkle(c, 676, 160, 10, 0.9)
    c.save(path)


# -- icons -----------------------------------------------------------------

def ellipse_pts(cx, cy, rx, ry, rot_deg, n=64):
    r = math.radians(rot_deg)
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * math.cos(r) - y * math.sin(r), cy + x * math.sin(r) + y * math.cos(r)))
    return pts


def icon_play(c):
    return rounded(c.mask().poly([(40, 22), (108, 64), (40, 106)]).a, 6)


def icon_shop(c):
    m = c.mask()
    m.polyline([(10, 26), (26, 26), (40, 84), (100, 84)], 10)
    m.poly([(30, 38), (116, 38), (104, 74), (40, 74)])
    m.circle(48, 102, 10).circle(94, 102, 10)
    a = rounded(m.a, 1.5)
    slots = c.mask()
    for x in (56, 74, 92):
        slots.rrect(x - 3, 46, x + 3, 66, 3)
    return minus(a, slots.a)


def icon_settings(c):
    pts = []
    n, r_out, r_in = 8, 56, 42
    for i in range(n):
        a = 2 * math.pi * i / n
        for r, da in [(r_in, -0.30), (r_out, -0.17), (r_out, 0.17), (r_in, 0.30)]:
            pts.append((64 + r * math.cos(a + da), 64 + r * math.sin(a + da)))
    m = rounded(c.mask().poly(pts).a, 3)
    return minus(m, c.mask().circle(64, 64, 17).a)


def _notes(c):
    m = c.mask()
    m.poly(ellipse_pts(40, 96, 15, 11, -22)).poly(ellipse_pts(92, 84, 15, 11, -22))
    m.rect(48, 30, 56, 96).rect(100, 18, 108, 84)
    m.poly([(48, 30), (108, 18), (108, 36), (48, 48)])
    return rounded(m.a, 1.0)


def icon_music_on(c):
    return _notes(c)


def icon_music_off(c):
    m = _notes(c)
    gap = c.mask().polyline([(18, 18), (110, 110)], 26).a
    bar = c.mask().polyline([(18, 18), (110, 110)], 11).a
    return union(minus(m, gap), bar)


def icon_restart(c):
    cx, cy, r, end = 64, 66, 38, 300.0
    m = c.mask().arc(cx, cy, r, 20, end, 14)
    t = math.radians(end)
    px, py = cx + r * math.cos(t), cy + r * math.sin(t)
    tx, ty = -math.sin(t), math.cos(t)
    nx, ny = math.cos(t), math.sin(t)
    m.poly([(px + tx * 20, py + ty * 20), (px + nx * 19 - tx * 4, py + ny * 19 - ty * 4),
            (px - nx * 19 - tx * 4, py - ny * 19 - ty * 4)])
    return rounded(m.a, 1.5)


def icon_home(c):
    m = c.mask()
    m.polyline([(16, 64), (64, 20), (112, 64)], 15)
    m.rrect(32, 58, 96, 110, 6).rect(82, 24, 96, 50)
    a = rounded(m.a, 1.0)
    return minus(a, c.mask().rrect(55, 76, 73, 112, 4).a)


def icon_exit(c):
    m = c.mask().arc(64, 68, 40, -52, 232, 14).capsule(64, 18, 64, 62, 7)
    return m.a


def icon_leaderboard(c):
    m = c.mask()
    m.rrect(12, 70, 47, 112, 4).rrect(46, 50, 82, 112, 4).rrect(81, 82, 116, 112, 4)
    m.poly(star_points(64, 26, 19, 8.5))
    a = rounded(m.a, 1.0)
    cuts = c.mask().rect(45.5, 48, 48.5, 113).rect(80, 48, 83, 113)
    cuts.text(64, 82, "1", 26).text(29.5, 92, "2", 20).text(98.5, 98, "3", 18)
    return minus(a, cuts.a)


def icon_social(c):
    m = c.mask()
    m.rrect(12, 38, 116, 106, 16).rrect(40, 24, 74, 46, 7)
    a = rounded(m.a, 1.0)
    a = minus(a, c.mask().circle(64, 72, 25).a)
    a = union(a, c.mask().circle(64, 72, 15).a)
    return minus(a, c.mask().circle(97, 53, 5.5).a)


def icon_video(c):
    m = c.mask().rrect(10, 22, 118, 96, 15).rect(57, 94, 71, 108).rrect(38, 104, 90, 114, 5).a
    tri = rounded(c.mask().poly([(52, 40), (84, 59), (52, 78)]).a, 3)
    return minus(m, tri)


def icon_close(c):
    return c.mask().capsule(30, 30, 98, 98, 10).capsule(98, 30, 30, 98, 10).a


WHITE_ICONS = {
    "icon_play": icon_play, "icon_shop": icon_shop, "icon_settings": icon_settings,
    "icon_music_on": icon_music_on, "icon_music_off": icon_music_off, "icon_restart": icon_restart,
    "icon_home": icon_home, "icon_exit": icon_exit, "icon_leaderboard": icon_leaderboard,
    "icon_social": icon_social, "icon_video": icon_video, "icon_close": icon_close,
}


def icon_gem(path):
    c = Canvas(128, 128)
    draw_gem(c, 1.25, 4, -3.5)
    c.save(path)


def icon_owned(path):
    c = Canvas(128, 128)
    disc = c.mask().circle(64, 64, 58).a
    c.fill(disc, "#FFFFFF")
    inner = c.mask().circle(64, 64, 51).a
    c.lit(inner, c.ramp([(0, "#5BE37F"), (1, "#1FA24A")], (0, 12), (0, 116)), bevel=5, glint=0.4)
    tick = c.mask().polyline([(38, 66), (56, 84), (92, 46)], 15).a
    c.shadow(tick, 0, 3, 2.5, 0.35, color="#0B4A20")
    c.fill(tick, "#FFFFFF")
    c.save(path)


def icon_arrow(path):
    c = Canvas(128, 128)
    shape = rounded(c.mask().poly([(36, 14), (92, 14), (92, 52), (116, 52), (64, 114),
                                   (12, 52), (36, 52)]).a, 5)
    c.glow(shape, "#FFD23A", 5, 0.6, gain=1.3)
    c.fill(dilate(shape, 3.5), "#8A4A00")
    c.lit(shape, c.ramp([(0, "#FFF3A0"), (0.5, "#FFC62E"), (1, "#F08A0C")], (0, 14), (0, 114)),
          bevel=4, relief=1.1, glint=0.6)
    c.save(path)


def hint_hand(path):
    """Pointing hand tapping, white with a slate outline and soft shadow."""
    c = Canvas(256, 256)
    tip = (112, 60)
    # Tap rings around the fingertip.
    rings = c.mask().arc(tip[0], tip[1] + 2, 32, 195, 345, 6).arc(tip[0], tip[1] + 2, 50, 205, 335, 5).a
    c.glow(rings, "#FFFFFF", 3, 0.5, gain=1.2)
    c.fill(rings, "#FFFFFF", 0.9)
    parts = [
        c.mask().capsule(98, 170, 66, 136, 15).a,                      # thumb
        c.mask().rrect(88, 122, 182, 220, 34).a,                        # palm
        c.mask().rrect(164, 134, 194, 180, 14).a,                       # pinky
        c.mask().rrect(146, 124, 176, 172, 15).a,                       # ring
        c.mask().rrect(126, 116, 158, 166, 16).a,                       # middle
        c.mask().capsule(tip[0], tip[1], tip[0], 150, 16).a,            # index
    ]
    cuff = c.mask().rrect(100, 212, 176, 250, 10).a
    whole = union(cuff, *parts)
    c.shadow(dilate(whole, 3), 6, 9, 7, 0.45, color="#0A0C20")
    c.fill(dilate(cuff, 3), "#3A4468")
    c.lit(cuff, "#9FB6FF", bevel=4, glint=0.4)
    for m in parts:
        c.fill(dilate(m, 3), "#3A4468")
        c.lit(m, "#FFFFFF", bevel=7, relief=0.9, glint=0.35, shine=8, flat=0.99)
    nail = c.mask().rrect(tip[0] - 8, tip[1] - 10, tip[0] + 8, tip[1] + 8, 7).a
    c.fill(nail, "#E4E9F4", 0.9)
    c.save(path)


def make_ui(out):
    paths = []

    def p(name):
        path = "%s/%s.png" % (out, name)
        paths.append(path)
        return path

    panel(p("panel"))
    button(p("button"))
    button_round(p("button_round"))
    logo(p("logo"))
    levelup(p("levelup"))
    for name, fn in WHITE_ICONS.items():
        c = Canvas(128, 128)
        c.fill(fn(c), WHITE)
        c.save(p(name))
    icon_gem(p("icon_gem"))
    icon_owned(p("icon_owned"))
    icon_arrow(p("icon_arrow"))
    hint_hand(p("hint_hand"))
    return paths
