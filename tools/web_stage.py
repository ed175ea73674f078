#!/usr/bin/env python3
"""Stages what the page packs: the assets as they are, except that long sounds go as Ogg
Opus and pictures as lossless WebP (a quarter smaller than the PNGs), each beside a
stand-in of its name (the engine finds clips and sprites by their .wav and .png names):
an empty sound, a picture's PNG header alone; and the font cut down to the characters
the game can show.

usage: web_stage.py ASSETS FONT OUT
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys

LONG_SOUND = 200_000  # bytes: the music loop; the effects stay as they are
PNG_HEADER = 33  # the signature (8) and the IHDR chunk (25)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    assets, font, out = sys.argv[1:]
    staged = os.path.join(out, "assets")
    if os.path.isdir(staged):
        shutil.rmtree(staged)
    shutil.copytree(assets, staged)
    sounds = os.path.join(staged, "sounds")
    for name in sorted(os.listdir(sounds)):
        path = os.path.join(sounds, name)
        if name.endswith(".wav") and os.path.getsize(path) > LONG_SOUND:
            opus = path[:-4] + ".opus"
            subprocess.run(["opusenc", "--quiet", "--bitrate", "32", path, opus], check=True)
            open(path, "wb").close()
    sprites = os.path.join(staged, "sprites")
    pngs = [os.path.join(sprites, n) for n in sorted(os.listdir(sprites)) if n.endswith(".png")]

    def to_webp(png):
        # -exact keeps the colour under clear pixels, which smooth scaling blends in.
        subprocess.run(["cwebp", "-quiet", "-lossless", "-z", "6", "-exact", png, "-o", png[:-4] + ".webp"], check=True)
        # The stand-in keeps the PNG's signature and header chunk (its size), which the
        # scene loader checks; the page draws the WebP.
        with open(png, "rb") as f:
            head = f.read(PNG_HEADER)
        with open(png, "wb") as f:
            f.write(head)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        list(pool.map(to_webp, pngs))
    fonts = os.path.join(out, "fonts")
    os.makedirs(fonts, exist_ok=True)
    target = os.path.join(fonts, "game.ttf")
    try:
        from fontTools import subset
    except ImportError:
        shutil.copyfile(font, target)  # whole, larger but the same letters
    else:
        # Printable ASCII and Latin-1: every label the game writes.
        subset.main([font, "--unicodes=U+0020-007E,U+00A0-00FF,U+2022,U+2026", "--output-file=" + target,
                     "--no-hinting", "--desubroutinize"])
    open(os.path.join(out, "stage.stamp"), "w").close()


if __name__ == "__main__":
    main()
