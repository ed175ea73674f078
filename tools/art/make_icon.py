#!/usr/bin/env python3
"""The application icon (data/zigtail.png, 256x256): the starting car on the night road.
Run from the repo root after make_art.py: /usr/bin/python3 tools/art/make_icon.py"""
import os

from PIL import Image, ImageDraw, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
S = 4 * 256  # drawn large, then scaled down for smooth edges

icon = Image.new("RGBA", (S, S), (0, 0, 0, 0))
d = ImageDraw.Draw(icon)
d.rounded_rectangle([0, 0, S - 1, S - 1], radius=S // 5, fill=(14, 20, 52, 255))
# two neon walls of a zigzag road
for off, colour in ((-0.28, (247, 37, 133, 255)), (0.28, (76, 201, 240, 255))):
    pts = [(S * (0.5 + off) + S * 0.18 * ((i % 2) * 2 - 1), S * (1.05 - i * 0.27)) for i in range(5)]
    glow = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    ImageDraw.Draw(glow).line(pts, fill=colour, width=S // 18, joint="curve")
    icon.alpha_composite(glow.filter(ImageFilter.GaussianBlur(S // 60)))
    d.line(pts, fill=colour, width=S // 34, joint="curve")
car = Image.open(os.path.join(ROOT, "assets", "sprites", "car_yellow.png")).convert("RGBA")
car = car.resize((int(S * 0.36), int(S * 0.36 * car.height / car.width)), Image.LANCZOS).rotate(-30, expand=True,
                                                                                              resample=Image.BICUBIC)
icon.alpha_composite(car, ((S - car.width) // 2, (S - car.height) // 2))
mask = Image.new("L", (S, S), 0)
ImageDraw.Draw(mask).rounded_rectangle([0, 0, S - 1, S - 1], radius=S // 5, fill=255)
icon.putalpha(Image.composite(icon.getchannel("A"), mask, mask))
icon.resize((256, 256), Image.LANCZOS).save(os.path.join(ROOT, "data", "zigtail.png"), optimize=True)
