"""Track pieces and pickups: tail, collectible, gem, walls, prop, floor, particle."""
import math

import numpy as np
from PIL import Image

from canvas import (Canvas, erode, gblur, minus, rounded, save_png, star_points, union)


def sparkle(c, x, y, r, opacity=1.0, color="#FFFFFF"):
    """Four-pointed twinkle with a soft halo."""
    m = c.mask()
    t = r * 0.18
    m.poly([(x, y - r), (x + t, y - t), (x + r, y), (x + t, y + t),
            (x, y + r), (x - t, y + t), (x - r, y), (x - t, y - t)])
    m = m.a
    c.glow(m, color, r * 0.35, 0.8 * opacity, gain=2.0)
    c.fill(m, color, opacity)


def tail(path):
    """Tail segment: a round, lit scale in light greys, tinted in the game to the car's
    paint. Drawn overlapping in a row, the dark rim of each shows on the next as a
    snake's scales, and the body reads as one."""
    c = Canvas(96, 96)
    m = c.mask().circle(48, 48, 40).a
    c.fill(c.mask().circle(48, 48, 44).a, "#5A5F6E", 0.9)  # the rim, darker when tinted
    c.lit(m, "#F2F4F8", bevel=10.0, relief=1.2, glint=0.45, shine=10)
    c.fill(c.mask().circle(48, 48, 22).a, "#FFFFFF", 0.25)
    c.fill(c.mask().ellipse(38, 34, 12, 6).a, "#FFFFFF", 0.6)
    c.save(path)


def collectible(path):
    """Golden coin with an embossed star."""
    c = Canvas(96, 96)
    coin = c.mask().circle(48, 48, 30).a
    c.glow(coin, "#FFC53A", 8.0, 0.75, gain=1.2)
    c.lit(coin, "#E39B14", bevel=3.0, relief=1.3, glint=0.6, shine=8)
    face = c.mask().circle(48, 48, 24.5).a
    c.radial(face, (41, 40), 34, [(0, "#FFF4A8"), (0.45, "#FFCF2E"), (1, "#E69A0E")])
    ring = minus(c.mask().circle(48, 48, 22.5).a, c.mask().circle(48, 48, 20.5).a)
    c.fill(ring, "#C98208", 0.55)
    star = rounded(c.mask().poly(star_points(48, 49.5, 13, 5.8)).a, 0.8)
    c.shadow(star, 0.8, 1.2, 1.0, 0.45, color="#8A5200", clip=face)
    c.lit(star, "#FFE680", bevel=1.6, relief=1.2, glint=0.8, shine=6)
    x, y = c.coords()
    s = (x - 48) + (y - 48)
    shine = np.exp(-((s + 16) / 5.0) ** 2) * 0.45
    c.fill(coin * shine, "#FFFFFF")
    sparkle(c, 30, 26, 9)
    c.save(path)


def draw_gem(c, k=1.0, ox=0.0, oy=0.0, glow=True, sparkles=True):
    """Cyan brilliant, designed on a 96 grid and scaled by k."""
    def P(x, y):
        return (ox + x * k, oy + y * k)
    T0, Tm, T2 = P(30, 24), P(48, 24), P(66, 24)
    G0, Ga, Gb, G3 = P(14, 39), P(35, 39), P(61, 39), P(82, 39)
    Pt = P(48, 84)
    facets = [
        ([G0, T0, Ga], "#9FF4FF"),
        ([T0, Tm, Ga], "#E2FEFF"),
        ([Tm, Gb, Ga], "#6BE6F4"),
        ([Tm, T2, Gb], "#9CEFFA"),
        ([T2, G3, Gb], "#3CCBE2"),
        ([G0, Ga, Pt], "#2EC4DC"),
        ([Ga, Gb, Pt], "#139DC2"),
        ([Gb, G3, Pt], "#0B6F9A"),
    ]
    outline = [T0, T2, G3, Pt, G0]
    whole = c.mask().poly(outline).a
    if glow:
        c.glow(whole, "#3FF2FF", 7.0 * k, 0.7, gain=1.3)
    c.fill(whole, "#064A6A")
    inner = erode(whole, 1.4 * k)
    for pts, col in facets:
        fm = c.mask().poly(pts).a * inner
        c.fill(fm, col)
    edges = c.mask()
    for a, b in [(G0, G3), (T0, Ga), (Tm, Ga), (Tm, Gb), (T2, Gb), (Ga, Pt), (Gb, Pt)]:
        edges.polyline([a, b], 1.1 * k)
    c.fill(edges.a * inner, "#FFFFFF", 0.45)
    c.fill(c.mask().poly([P(33, 27), P(44, 27), P(36, 36)]).a, "#FFFFFF", 0.7)
    if sparkles:
        sparkle(c, ox + 72 * k, oy + 22 * k, 11 * k)
        sparkle(c, ox + 22 * k, oy + 62 * k, 5.5 * k, 0.9)


def gem(path):
    c = Canvas(96, 96)
    draw_gem(c, 1.0, 0, -3)
    c.save(path)


def wall(path):
    """Opaque near-white block; the game multiplies it by a palette colour."""
    c = Canvas(64, 64, bg="#D9DEE6")
    m = np.ones_like(c.a)
    c.lit(m, "#EEF1F5", bevel=4.0, relief=1.0, glint=0.25, shine=6)
    rng = np.random.default_rng(7)
    grain = gblur(rng.normal(0, 1, c.a.shape), 1.2 * c.s, wrap=True)
    grain = grain / (np.abs(grain).max() + 1e-9)
    c.p = np.clip(c.p * (1.0 + 0.025 * grain[..., None]), 0, 1)
    c.save(path, opaque=True)


def wall_round(path):
    """Round bumper: bevelled ring, recessed dish, raised cap."""
    c = Canvas(128, 128)
    outer = c.mask().circle(64, 64, 62).a
    c.lit(outer, "#F0F2F6", bevel=6.0, relief=1.1, glint=0.45, shine=8)
    dish = c.mask().circle(64, 64, 43).a
    c.lit(dish, "#E2E6EC", bevel=4.0, relief=-0.9, glint=0.0)
    groove = minus(c.mask().circle(64, 64, 31).a, c.mask().circle(64, 64, 28.5).a)
    c.fill(groove, "#C6CCD6", 0.8)
    cap = c.mask().circle(64, 64, 17).a
    c.shadow(cap, 1.5, 2.5, 2.5, 0.35)
    c.lit(cap, "#FAFBFC", bevel=4.0, relief=1.2, glint=0.6, shine=8)
    c.fill(c.mask().ellipse(46, 30, 14, 6).a, "#FFFFFF", 0.5)
    c.save(path)


def prop(path):
    """Three-bladed spinner seen from above, near-white with a dark hub."""
    c = Canvas(128, 128)
    bl = c.mask()
    for i in range(3):
        a = math.radians(-90 + i * 120)
        tx, ty = 64 + 48 * math.cos(a), 64 + 48 * math.sin(a)
        bl.capsule(64, 64, tx, ty, 13.5)
        # Paddle end a little wider than the arm.
        bl.circle(64 + 46 * math.cos(a), 64 + 46 * math.sin(a), 16)
    blades = rounded(bl.a, 3.0)
    c.lit(blades, "#F1F3F7", bevel=4.5, relief=1.0, glint=0.45, shine=8)
    ridges = c.mask()
    for i in range(3):
        a = math.radians(-90 + i * 120)
        ridges.polyline([(64 + 20 * math.cos(a), 64 + 20 * math.sin(a)),
                         (64 + 50 * math.cos(a), 64 + 50 * math.sin(a))], 3.0)
    c.lit(ridges.a, "#D2D8E2", bevel=1.0, relief=-1.0, glint=0.0)
    hub = c.mask().circle(64, 64, 16).a
    c.shadow(hub, 1, 2, 2.5, 0.45)
    c.lit(hub, "#262A34", bevel=4.0, relief=1.2, glint=0.6, shine=8)
    c.lit(c.mask().circle(64, 64, 5).a, "#9AA4B6", bevel=1.5, glint=0.8)
    c.save(path)


def floor(path, size=256):
    """Seamless navy asphalt with a faint grid; every term wraps at the edge."""
    rng = np.random.default_rng(2024)
    n = size
    base = np.array([0.066, 0.082, 0.200])
    clouds = gblur(rng.normal(0, 1, (n, n)), 18, wrap=True)
    clouds /= np.abs(clouds).max()
    fine = gblur(rng.normal(0, 1, (n, n)), 0.7, wrap=True)
    fine /= np.abs(fine).max()
    grit = (rng.random((n, n)) > 0.985) * rng.random((n, n))
    grit = gblur(grit.astype(float), 0.6, wrap=True)
    grit /= grit.max()
    y, x = np.mgrid[0:n, 0:n].astype(float) + 0.5
    period = n / 4.0

    def line_dist(v):
        d = np.mod(v, period)
        return np.minimum(d, period - d)

    grid = np.exp(-(line_dist(x) / 1.1) ** 2) + np.exp(-(line_dist(y) / 1.1) ** 2)
    grid = np.clip(grid, 0, 1)
    cross = np.exp(-((line_dist(x) ** 2 + line_dist(y) ** 2) / 12.0))
    lum = 1.0 + 0.10 * clouds + 0.12 * fine
    col = base[None, None, :] * lum[..., None]
    col = col + np.array([0.05, 0.07, 0.16]) * grid[..., None] * 0.55
    col = col + np.array([0.12, 0.16, 0.30]) * cross[..., None] * 0.35
    col = col + np.array([0.10, 0.12, 0.22]) * grit[..., None] * 0.6
    arr = (np.clip(col, 0, 1) * 255 + 0.5).astype(np.uint8)
    img = Image.fromarray(arr, "RGB").convert("RGBA")
    save_png(img, path, opaque=True)


def particle(path, size=32):
    y, x = np.mgrid[0:size, 0:size].astype(float) + 0.5
    r = np.hypot(x - size / 2, y - size / 2) / (size / 2)
    a = np.exp(-(r / 0.42) ** 2) * 0.85 + np.exp(-(r / 0.16) ** 2) * 0.15
    a *= np.clip((1.0 - r) / 0.15, 0, 1)
    arr = np.dstack([np.ones_like(a), np.ones_like(a), np.ones_like(a), np.clip(a, 0, 1)])
    save_png(Image.fromarray((arr * 255 + 0.5).astype(np.uint8), "RGBA"), path)


def make_items(out):
    jobs = [("tail.png", tail), ("collectible.png", collectible), ("gem.png", gem),
            ("wall.png", wall), ("wall_round.png", wall_round), ("prop.png", prop),
            ("floor.png", floor), ("particle.png", particle)]
    paths = []
    for name, fn in jobs:
        p = "%s/%s" % (out, name)
        fn(p)
        paths.append(p)
    return paths
