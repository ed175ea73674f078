"""Small supersampled painting kit shared by the art generators.

Everything is drawn at SS times the final size into float premultiplied
RGBA arrays and downscaled with LANCZOS on save, which gives clean
anti-aliased edges without any per-shape AA code.  Coordinates passed to
the drawing calls are always in final (1x) pixels.
"""
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

SS = 4
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Light comes from the top-left, slightly in front of the viewer.
_L = np.array([-0.45, -0.65, 0.9])
LIGHT = _L / np.linalg.norm(_L)
_H = LIGHT + np.array([0.0, 0.0, 1.0])
HALF = _H / np.linalg.norm(_H)


def rgb(c):
    """'#rrggbb' or a float triple in 0..1 -> float array."""
    if isinstance(c, str):
        c = c.lstrip("#")
        return np.array([int(c[i:i + 2], 16) for i in (0, 2, 4)], float) / 255.0
    return np.asarray(c, float)


def mix(a, b, t):
    a, b = rgb(a), rgb(b)
    return a + (b - a) * t


def lighten(c, t):
    return mix(c, (1.0, 1.0, 1.0), t)


def darken(c, t):
    return rgb(c) * (1.0 - t)


def smoothstep(e0, e1, x):
    t = np.clip((np.asarray(x, float) - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def gblur(a, sigma, wrap=False):
    """Gaussian blur over the first two axes via FFT.

    Without wrap the array is zero padded, so shapes fade out at the
    canvas border instead of bleeding round to the other side.
    """
    a = np.asarray(a, float)
    if sigma <= 0:
        return a.copy()
    p = 0
    if not wrap:
        p = int(math.ceil(3.5 * sigma))
        pad = [(p, p), (p, p)] + [(0, 0)] * (a.ndim - 2)
        a = np.pad(a, pad)
    h, w = a.shape[:2]
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.rfftfreq(w)[None, :]
    k = np.exp(-2.0 * (math.pi * sigma) ** 2 * (fx * fx + fy * fy))
    if a.ndim == 3:
        k = k[..., None]
    out = np.fft.irfft2(np.fft.rfft2(a, axes=(0, 1)) * k, s=(h, w), axes=(0, 1))
    if p:
        out = out[p:-p, p:-p]
    return out


def _disk_sum(m, r):
    """Area of mask inside a disk of radius r (SS px) around each pixel."""
    p = int(math.ceil(r)) + 1
    a = np.pad(np.asarray(m, float), p)
    h, w = a.shape
    yy, xx = np.mgrid[-p:p + 1, -p:p + 1]
    disk = np.clip(r + 0.5 - np.hypot(xx, yy), 0.0, 1.0)
    k = np.zeros((h, w))
    k[:2 * p + 1, :2 * p + 1] = disk
    k = np.roll(np.roll(k, -p, 0), -p, 1)
    out = np.fft.irfft2(np.fft.rfft2(a) * np.fft.rfft2(k), s=(h, w))
    return out[p:-p, p:-p]


def dilate(m, px, s=SS):
    """Grow a mask by px (1x units) with round corners."""
    return np.clip(_disk_sum(m, px * s), 0.0, 1.0)


def erode(m, px, s=SS):
    """Shrink a mask by px (beyond the canvas counts as inside)."""
    return 1.0 - dilate(1.0 - np.asarray(m, float), px, s)


def grow(m, px, s=SS):
    """Dilate (px > 0) or erode (px < 0) with round corners, via blur."""
    sig = abs(px) * s * 0.7
    b = gblur(m, sig)
    thr = 0.5 - 0.45 * np.sign(px) if px else 0.5
    return np.clip((b - thr) * 8.0 + 0.5, 0.0, 1.0)


def rounded(m, r, s=SS):
    """Round off the corners of a hard-edged mask (radius ~ r px)."""
    b = gblur(m, r * s * 0.6)
    return np.clip((b - 0.5) * 6.0 + 0.5, 0.0, 1.0)


def union(*ms):
    out = ms[0]
    for m in ms[1:]:
        out = np.maximum(out, m)
    return out


def minus(a, b):
    return a * (1.0 - b)


def superellipse(cx, y0, y1, hw, n_front=3.0, n_back=None, steps=360):
    """Closed outline running top (front) to bottom (back).

    hw is a half-width or a function of v in 0..1 (0 = top), which makes
    tapered car bodies and cabins easy to describe.
    """
    n_back = n_front if n_back is None else n_back
    fn = hw if callable(hw) else (lambda v: hw)
    cy, hl = (y0 + y1) / 2.0, (y1 - y0) / 2.0
    pts = []
    for i in range(steps):
        th = 2 * math.pi * i / steps
        c, sn = math.cos(th), math.sin(th)
        n = n_back if sn > 0 else n_front
        x = math.copysign(abs(c) ** (2.0 / n), c)
        y = math.copysign(abs(sn) ** (2.0 / n), sn)
        yy = cy + y * hl
        pts.append((cx + x * fn((yy - y0) / (y1 - y0)), yy))
    return pts


def body_outline(cx, y0, y1, hw, cap0=12.0, cap1=12.0, n0=2.5, n1=None, steps=900):
    """Symmetric outline, front (y0) to back (y1), as a polygon.

    hw is a half-width or a function of v in 0..1 (0 = front).  The ends
    are superellipse caps of the given lengths, so the nose rounding does
    not scale with the body length.
    """
    n1 = n0 if n1 is None else n1
    fn = hw if callable(hw) else (lambda v: hw)
    right = []
    for i in range(steps + 1):
        y = y0 + (y1 - y0) * i / steps
        f = 1.0
        if cap0 > 0 and y < y0 + cap0:
            u = (y0 + cap0 - y) / cap0
            f = max(0.0, 1.0 - u ** n0) ** (1.0 / n0)
        elif cap1 > 0 and y > y1 - cap1:
            u = (y - (y1 - cap1)) / cap1
            f = max(0.0, 1.0 - u ** n1) ** (1.0 / n1)
        right.append((cx + fn((y - y0) / (y1 - y0)) * f, y))
    left = [(2 * cx - x, y) for x, y in reversed(right)]
    return right + left


def bezier(p0, p1, p2, steps=24):
    """Quadratic bezier points from p0 to p2 with control p1."""
    out = []
    for i in range(steps + 1):
        t = i / steps
        a, b, c = (1 - t) ** 2, 2 * (1 - t) * t, t * t
        out.append((a * p0[0] + b * p1[0] + c * p2[0], a * p0[1] + b * p1[1] + c * p2[1]))
    return out


def star_points(cx, cy, r_out, r_in, n=5, rot=-90.0):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


class Mask:
    """PIL drawing on an 'L' image at SS scale, read back as floats."""

    def __init__(self, w, h, s=SS):
        self.s = s
        self.img = Image.new("L", (int(round(w * s)), int(round(h * s))), 0)
        self.d = ImageDraw.Draw(self.img)

    def _p(self, pts):
        return [(x * self.s, y * self.s) for x, y in pts]

    def _v(self, erase):
        return 0 if erase else 255

    def ellipse(self, cx, cy, rx, ry=None, erase=False):
        ry = rx if ry is None else ry
        s = self.s
        self.d.ellipse([(cx - rx) * s, (cy - ry) * s, (cx + rx) * s - 1, (cy + ry) * s - 1],
                       fill=self._v(erase))
        return self

    def circle(self, cx, cy, r, erase=False):
        return self.ellipse(cx, cy, r, r, erase)

    def rect(self, x0, y0, x1, y1, erase=False):
        s = self.s
        self.d.rectangle([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1], fill=self._v(erase))
        return self

    def rrect(self, x0, y0, x1, y1, r, erase=False):
        s = self.s
        r = min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0)
        self.d.rounded_rectangle([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1],
                                 radius=r * s, fill=self._v(erase))
        return self

    def poly(self, pts, erase=False):
        self.d.polygon(self._p(pts), fill=self._v(erase))
        return self

    def capsule(self, x0, y0, x1, y1, r, erase=False):
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln * r, dx / ln * r
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], erase)
        self.circle(x0, y0, r, erase)
        self.circle(x1, y1, r, erase)
        return self

    def polyline(self, pts, width, erase=False):
        for a, b in zip(pts, pts[1:]):
            self.capsule(a[0], a[1], b[0], b[1], width / 2.0, erase)
        return self

    def arc(self, cx, cy, r, start, end, width, erase=False, caps=True):
        """Thick arc, angles in degrees clockwise from +x (PIL convention)."""
        s = self.s
        r_out = r + width / 2.0
        self.d.arc([(cx - r_out) * s, (cy - r_out) * s, (cx + r_out) * s, (cy + r_out) * s],
                   start, end, fill=self._v(erase), width=int(round(width * s)))
        if caps:
            for a in (start, end):
                t = math.radians(a)
                self.circle(cx + r * math.cos(t), cy + r * math.sin(t), width / 2.0, erase)
        return self

    def pie(self, cx, cy, r, start, end, erase=False):
        s = self.s
        self.d.pieslice([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s],
                        start, end, fill=self._v(erase))
        return self

    def text(self, x, y, txt, size, font=FONT_BOLD, anchor="mm", erase=False, spacing=0):
        f = ImageFont.truetype(font, int(round(size * self.s)))
        if not spacing:
            self.d.text((x * self.s, y * self.s), txt, font=f, anchor=anchor, fill=self._v(erase))
            return self
        # Manual letter spacing: lay glyphs out ourselves around the anchor.
        widths = [f.getlength(ch) for ch in txt]
        total = sum(widths) + spacing * self.s * (len(txt) - 1)
        cx = x * self.s - total / 2.0
        for ch, w in zip(txt, widths):
            self.d.text((cx, y * self.s), ch, font=f, anchor="lm", fill=self._v(erase))
            cx += w + spacing * self.s
        return self

    @property
    def a(self):
        return np.asarray(self.img, float) / 255.0


class Canvas:
    def __init__(self, w, h, s=SS, bg=None):
        self.w, self.h, self.s = w, h, s
        H, W = int(round(h * s)), int(round(w * s))
        self.p = np.zeros((H, W, 3))
        self.a = np.zeros((H, W))
        if bg is not None:
            self.p[:] = rgb(bg)
            self.a[:] = 1.0

    def mask(self):
        return Mask(self.w, self.h, self.s)

    def coords(self):
        """Pixel-centre coordinates in 1x units: (x, y) arrays."""
        H, W = self.a.shape
        ys = (np.arange(H) + 0.5) / self.s
        xs = (np.arange(W) + 0.5) / self.s
        return np.meshgrid(xs, ys)

    # -- compositing ------------------------------------------------------
    def over(self, color, alpha):
        alpha = np.clip(alpha, 0.0, 1.0)
        col = np.asarray(color, float)
        if col.ndim == 1:
            col = col[None, None, :]
        self.p = col * alpha[..., None] + self.p * (1.0 - alpha[..., None])
        self.a = alpha + self.a * (1.0 - alpha)

    def add(self, color, alpha):
        """Additive light (keeps alpha at least as strong as the light)."""
        alpha = np.clip(alpha, 0.0, 1.0)
        col = np.asarray(color, float)
        if col.ndim == 1:
            col = col[None, None, :]
        self.p = np.clip(self.p + col * alpha[..., None], 0.0, 1.0)
        self.a = np.maximum(self.a, np.clip(alpha, 0, 1))

    def paste(self, other, opacity=1.0):
        """Composite another canvas of the same size on top."""
        a = other.a * opacity
        self.p = other.p * opacity + self.p * (1.0 - a[..., None])
        self.a = a + self.a * (1.0 - a)

    def fill(self, m, color, opacity=1.0):
        self.over(rgb(color), m * opacity)

    def _ramp(self, t, stops):
        t = np.clip(t, 0.0, 1.0)
        ts = [s[0] for s in stops]
        cols = [rgb(s[1]) for s in stops]
        out = np.zeros(t.shape + (3,))
        for ch in range(3):
            out[..., ch] = np.interp(t, ts, [c[ch] for c in cols])
        return out

    def grad(self, m, stops, p0, p1, opacity=1.0):
        """Linear gradient along p0 -> p1; stops = [(t, colour), ...]."""
        x, y = self.coords()
        dx, dy = p1[0] - p0[0], p1[1] - p0[1]
        t = ((x - p0[0]) * dx + (y - p0[1]) * dy) / float(dx * dx + dy * dy)
        self.over(self._ramp(t, stops), m * opacity)

    def radial(self, m, c, r, stops, opacity=1.0):
        x, y = self.coords()
        t = np.hypot(x - c[0], y - c[1]) / float(r)
        self.over(self._ramp(t, stops), m * opacity)

    def glow(self, m, color, sigma, opacity=1.0, gain=1.0):
        g = np.clip(gblur(m, sigma * self.s) * gain, 0.0, 1.0)
        self.over(rgb(color), g * opacity)

    def shadow(self, m, dx=0.0, dy=3.0, sigma=4.0, opacity=0.5, color="#000000", clip=None):
        sh = np.roll(np.roll(m, int(round(dy * self.s)), 0), int(round(dx * self.s)), 1)
        sh = gblur(sh, sigma * self.s)
        if clip is not None:
            sh = sh * clip
        self.over(rgb(color), sh * opacity)

    def lit(self, m, color, bevel=6.0, relief=1.0, glint=0.35, shine=12.0, opacity=1.0, flat=1.0):
        """Fill a mask with a bevelled, lit surface.

        The mask is blurred into a height field; its normals are lit from
        the top-left.  `color` may be a colour or an (H, W, 3) array, so
        gradients can be lit too.
        """
        f, sp = self.shading(m, bevel, relief, shine)
        base = rgb(color) if isinstance(color, str) or np.ndim(color) == 1 else color
        col = np.asarray(base, float) * (flat * f)[..., None] + (glint * sp)[..., None]
        self.over(np.clip(col, 0.0, 1.0), m * opacity)

    def shading(self, m, bevel, relief=1.0, shine=12.0):
        sig = bevel * self.s
        h = gblur(m, sig)
        gy, gx = np.gradient(h)
        k = relief * sig * 2.5
        nx, ny = -gx * k, -gy * k
        n = np.sqrt(nx * nx + ny * ny + 1.0)
        d = (nx * LIGHT[0] + ny * LIGHT[1] + LIGHT[2]) / n
        f = np.clip(d / LIGHT[2], 0.0, 2.0)
        hd = (nx * HALF[0] + ny * HALF[1] + HALF[2]) / n
        sp = np.clip((hd - HALF[2]) / (1.0 - HALF[2]), 0.0, 1.0) ** shine
        return f, sp

    def ramp(self, stops, p0, p1):
        """Gradient colour field (H, W, 3), e.g. to feed lit()."""
        x, y = self.coords()
        dx, dy = p1[0] - p0[0], p1[1] - p0[1]
        t = ((x - p0[0]) * dx + (y - p0[1]) * dy) / float(dx * dx + dy * dy)
        return self._ramp(t, stops)

    # -- output -----------------------------------------------------------
    def image(self):
        a = np.clip(self.a, 0.0, 1.0)
        col = np.where(a[..., None] > 1e-6, self.p / np.maximum(a, 1e-6)[..., None], 0.0)
        arr = np.dstack([np.clip(col, 0, 1), a])
        big = Image.fromarray((arr * 255.0 + 0.5).astype(np.uint8), "RGBA")
        return big.resize((self.w, self.h), Image.LANCZOS)

    def save(self, path, opaque=False):
        save_png(self.image(), path, opaque)


def save_png(img, path, opaque=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if opaque:
        img = img.convert("RGB").convert("RGBA")
    img.save(path, format="PNG", optimize=True)
