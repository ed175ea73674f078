#!/usr/bin/env python3
"""Stages what the page packs: the assets as they are, except that long sounds go as Ogg
Opus beside an empty stand-in of their name (the engine finds clips by their .wav
names), and the font cut down to the characters the game can show.

usage: web_stage.py ASSETS FONT OUT
"""
import os
import shutil
import subprocess
import sys

LONG_SOUND = 200_000  # bytes: the music loop; the effects stay as they are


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
            subprocess.run(["opusenc", "--quiet", "--bitrate", "40", path, opus], check=True)
            open(path, "wb").close()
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
