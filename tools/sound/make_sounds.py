#!/usr/bin/python3
"""Regenerate the game's sound effects and music loop in assets/sounds/.

Run from the repo root:  /usr/bin/python3 tools/sound/make_sounds.py
Everything is synthesised with numpy from fixed seeds, so re-running gives
the same bytes.
"""
import os
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the tree clean of __pycache__
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from synth import (TAU, adsr, fade, fft_filter, harmonic, midi_hz, normalize,  # noqa: E402
                   phase_of, times, write_wav)

OUT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "assets", "sounds")
SR = 44100


# -- effects -------------------------------------------------------------------

def collectible():
    """Bright two-step rising blip."""
    x = np.zeros(int(0.15 * SR))
    for start, m0, m1, dur in [(0.0, 84, 88, 0.07), (0.05, 91, 96, 0.10)]:
        t = times(dur, SR)
        f = midi_hz(m0) * (midi_hz(m1) / midi_hz(m0)) ** np.clip(t / 0.03, 0, 1)
        ph = phase_of(f, SR)
        tone = harmonic(ph, midi_hz(m1), SR, "square", bright=0.55, max_n=9)
        tone += 0.5 * np.sin(2 * ph)
        env = adsr(len(t), SR, a=0.002, d=0.035, s=0.25, r=0.02)
        i = int(start * SR)
        seg = tone * env
        x[i:i + len(seg)] += seg[:len(x) - i]
    return normalize(fade(x, SR, 0.001, 0.01))


def gem():
    """Three bell strikes climbing a major triad, with a little shimmer."""
    n = int(0.42 * SR)
    x = np.zeros(n)
    ratios = [(1.0, 1.0), (2.76, 0.45), (5.40, 0.25), (8.93, 0.12)]
    for k, (start, m) in enumerate([(0.0, 88), (0.07, 92), (0.14, 95)]):
        t = times(0.42 - start, SR)
        f0 = midi_hz(m)
        bell = sum(a * np.sin(TAU * f0 * r * t) * np.exp(-t * (6.0 + 5.0 * r))
                   for r, a in ratios)
        bell *= np.minimum(1.0, t / 0.002)
        i = int(start * SR)
        x[i:i + len(bell)] += bell * (1.0 - 0.12 * k)
    rng = np.random.default_rng(11)
    shimmer = fft_filter(rng.normal(0, 1, n), SR, lo=7000)
    x += 0.08 * shimmer * np.exp(-np.arange(n) / (0.12 * SR))
    return normalize(fade(x, SR, 0.001, 0.03))


def crash():
    """Noise burst over a low thump and a falling tone."""
    n = int(0.6 * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(5)
    noise = rng.normal(0, 1, n)
    bright = fft_filter(noise, SR, lo=800, hi=9000)
    dull = fft_filter(noise, SR, lo=60, hi=1200)
    burst = (bright * np.exp(-t / 0.06) + 1.4 * dull * np.exp(-t / 0.18)) * 0.5
    thump_f = 40 + 110 * np.exp(-t / 0.04)
    thump = np.sin(phase_of(thump_f, SR)) * np.exp(-t / 0.16)
    fall_f = 520 * (80 / 520) ** (t / 0.6)
    fall = harmonic(phase_of(fall_f, SR), 520, SR, "saw", bright=0.5, max_n=12)
    fall *= np.exp(-t / 0.25) * np.minimum(1, t / 0.01) * 0.35
    x = burst * 0.6 + thump * 1.0 + fall
    x = np.tanh(1.6 * x)
    return normalize(fade(x, SR, 0.0005, 0.06))


def button():
    """Short soft pop."""
    n = int(0.06 * SR)
    t = np.arange(n) / SR
    f = 380 + 900 * np.exp(-t / 0.008)
    pop = np.sin(phase_of(f, SR)) * np.exp(-t / 0.014)
    rng = np.random.default_rng(3)
    tick = fft_filter(rng.normal(0, 1, n), SR, lo=2000, hi=8000) * np.exp(-t / 0.002) * 0.25
    return normalize(fade(pop + tick, SR, 0.0005, 0.01))


# -- music -----------------------------------------------------------------------

MSR = 22050            # music rate: stereo at 22.05 kHz keeps the file small
BPM = 120
BEAT = 60.0 / BPM
BARS = 16
LENGTH = BARS * 4 * BEAT   # 32 s

# A minor: Am F C G, once per bar.
CHORDS = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]
ROOTS = [45, 41, 48, 43]

# Lead phrases, (midi or None, length in eighths) per bar.
LEAD_A = [
    [(69, 1), (72, 1), (76, 2), (74, 1), (72, 1), (76, 2)],
    [(77, 2), (76, 1), (72, 1), (69, 2), (72, 2)],
    [(79, 2), (76, 1), (79, 1), (84, 2), (83, 1), (79, 1)],
    [(74, 3), (71, 1), (74, 2), (79, 2)],
]
LEAD_B = [
    [(76, 1), (81, 1), (84, 2), (83, 1), (81, 1), (76, 2)],
    [(77, 1), (81, 1), (84, 2), (81, 1), (77, 1), (84, 2)],
    [(76, 1), (79, 1), (84, 2), (86, 1), (88, 1), (86, 2)],
    [(83, 2), (79, 2), (86, 3), (None, 1)],
]
LEAD_END = [(74, 2), (76, 2), (79, 2), (83, 2)]


class Mix:
    """Stereo bus that wraps note tails round to the start, so the end of
    the loop flows into its beginning without a seam."""

    def __init__(self, seconds, sr):
        self.sr = sr
        self.n = int(round(seconds * sr))
        self.buf = np.zeros((self.n + 4 * sr, 2))

    def add(self, sig, at, pan=0.0, gain=1.0):
        i = int(round(at * self.sr))
        l = np.sqrt(0.5 * (1.0 - pan))
        r = np.sqrt(0.5 * (1.0 + pan))
        seg = sig[:len(self.buf) - i] * gain
        self.buf[i:i + len(seg), 0] += seg * l
        self.buf[i:i + len(seg), 1] += seg * r

    def looped(self):
        out = self.buf[:self.n].copy()
        tail = self.buf[self.n:]
        k = 0
        while k < len(tail):
            chunk = tail[k:k + self.n]
            out[:len(chunk)] += chunk
            k += self.n
        return out


def circ_delay(x, sr, secs, feedback, taps=5, pingpong=True):
    """Echo on a looped signal: delays wrap round, keeping the loop seamless."""
    d = int(round(secs * sr))
    out = np.zeros_like(x)
    g = 1.0
    for k in range(1, taps + 1):
        g *= feedback
        e = np.roll(x, k * d, axis=0) * g
        if pingpong and k % 2 == 1:
            e = e[:, ::-1]
        out += e
    return out


def circ_reverb(x, sr, secs=1.2, seed=21):
    """Convolution with a decaying noise tail, done circularly by FFT."""
    rng = np.random.default_rng(seed)
    n = x.shape[0]
    m = int(secs * sr)
    t = np.arange(m) / sr
    out = np.zeros_like(x)
    for ch in range(2):
        ir = np.zeros(n)
        ir[:m] = rng.normal(0, 1, m) * np.exp(-t / (secs / 5.0))
        ir[:m] = fft_filter(ir[:m], sr, lo=300, hi=6000)
        ir /= np.sqrt((ir ** 2).sum())
        out[:, ch] = np.fft.irfft(np.fft.rfft(x[:, ch]) * np.fft.rfft(ir), n)
    return out


def kick(sr):
    t = times(0.35, sr)
    f = 45 + 120 * np.exp(-t / 0.035)
    body = np.sin(phase_of(f, sr)) * np.exp(-t / 0.12)
    click = np.exp(-t / 0.003) * 0.4
    return np.tanh(1.5 * (body + click)) * np.minimum(1, t / 0.001)


def snare(sr, rng):
    t = times(0.25, sr)
    noise = fft_filter(rng.normal(0, 1, len(t)), sr, lo=1200, hi=9000) * np.exp(-t / 0.07)
    tone = np.sin(phase_of(180 + 60 * np.exp(-t / 0.02), sr)) * np.exp(-t / 0.05)
    return (0.7 * noise / np.abs(noise).max() + 0.6 * tone) * np.minimum(1, t / 0.001)


def hat(sr, rng, open_=False):
    t = times(0.3 if open_ else 0.06, sr)
    noise = fft_filter(rng.normal(0, 1, len(t)), sr, lo=6500)
    noise /= np.abs(noise).max()
    return noise * np.exp(-t / (0.09 if open_ else 0.014)) * np.minimum(1, t / 0.0008)


def bass_note(m, dur, sr):
    t = times(dur + 0.03, sr)
    f0 = midi_hz(m)
    ph = TAU * f0 * t
    x = np.zeros_like(t)
    top = min(24, int(0.45 * sr / f0))
    cut = 3.0 + 10.0 * np.exp(-t / 0.05)   # filter envelope, in harmonics
    for n in range(1, top + 1):
        x += np.sin(n * ph) / n * np.exp(-(n - 1) / cut)
    x += 0.6 * np.sin(0.5 * ph)            # sub octave for weight
    return x * adsr(len(t), sr, a=0.003, d=0.12, s=0.6, r=0.03, hold=dur)


def pad_chord(notes, dur, sr, seed):
    rng = np.random.default_rng(seed)
    t = times(dur + 0.4, sr)
    left, right = np.zeros_like(t), np.zeros_like(t)
    for m in notes:
        for det, side in [(-0.09, 0), (0.09, 1), (0.0, 2)]:
            f = midi_hz(m + 12) * 2 ** (det / 12.0)
            ph = TAU * f * t + rng.uniform(0, TAU)
            v = harmonic(ph, f, sr, "saw", bright=0.35, max_n=14)
            if side == 0:
                left += v
            elif side == 1:
                right += v
            else:
                left += 0.5 * v
                right += 0.5 * v
    env = adsr(len(t), sr, a=0.12, d=0.6, s=0.75, r=0.35, hold=dur)
    return np.stack([left * env, right * env], axis=1)


def lead_note(m, dur, sr):
    t = times(dur + 0.08, sr)
    f0 = midi_hz(m)
    vib = 1.0 + 0.006 * np.sin(TAU * 5.5 * t) * np.clip((t - 0.12) / 0.15, 0, 1)
    ph = phase_of(f0 * vib, sr)
    x = 0.6 * harmonic(ph, f0, sr, "square", bright=0.6, max_n=15)
    x += 0.5 * harmonic(ph * 1.003, f0, sr, "saw", bright=0.5, max_n=15)
    return x * adsr(len(t), sr, a=0.006, d=0.15, s=0.7, r=0.07, hold=dur)


def arp_note(m, dur, sr):
    t = times(dur + 0.05, sr)
    f0 = midi_hz(m)
    x = harmonic(TAU * f0 * t, f0, sr, "square", bright=0.45, max_n=11)
    return x * adsr(len(t), sr, a=0.002, d=0.06, s=0.2, r=0.03, hold=dur * 0.6)


def music():
    sr = MSR
    rng = np.random.default_rng(1984)
    drums, bass, pads, lead, arps = (Mix(LENGTH, sr) for _ in range(5))
    k, hats = kick(sr), [hat(sr, rng) for _ in range(4)]
    ohat = hat(sr, rng, open_=True)
    snares = [snare(sr, rng) for _ in range(3)]
    e8, s16 = BEAT / 2, BEAT / 4
    duck = np.ones(int(round(LENGTH * sr)))
    # Side-chain pump: bass and pads dip under each kick, eased in over
    # 5 ms so the dip itself does not click.
    tp = times(0.45, sr)
    pump = 1.0 - 0.55 * np.minimum(1.0, tp / 0.005) * np.exp(-np.maximum(0.0, tp - 0.005) / 0.07)
    for bar in range(BARS):
        t0 = bar * 4 * BEAT
        ch = bar % 4
        # Four on the floor, snare on 2 and 4, eighth hats, open hats late on.
        for b in range(4):
            drums.add(k, t0 + b * BEAT, gain=1.0)
            i = int(round((t0 + b * BEAT) * sr))
            duck[i:i + len(pump)] = np.minimum(duck[i:i + len(pump)], pump[:len(duck) - i])
        for b in (1, 3):
            drums.add(snares[(bar + b) % 3], t0 + b * BEAT, gain=0.55)
        for e in range(8):
            open_here = bar >= 8 and e % 2 == 1 and e in (3, 7)
            if open_here:
                drums.add(ohat, t0 + e * e8, pan=0.3, gain=0.16)
            else:
                drums.add(hats[e % 4], t0 + e * e8, pan=0.3, gain=0.20 if e % 2 else 0.12)
        if bar >= 4:
            for s in (2, 6, 10, 14):
                drums.add(hats[s % 4], t0 + s * s16 + s16 / 2, pan=-0.35, gain=0.07)
        if bar == BARS - 1:
            for s in (12, 13, 14, 15):
                drums.add(snares[s % 3], t0 + s * s16, gain=0.25 + 0.08 * (s - 12))
        # Driving eighth bass: root, octave on the offbeats.
        for e in range(8):
            m = ROOTS[ch] + (12 if e % 2 else 0)
            bass.add(bass_note(m, e8 * 0.8, sr), t0 + e * e8)
        chord = pad_chord(CHORDS[ch], 4 * BEAT, sr, seed=bar)
        pads.add(chord[:, 0], t0, pan=-0.6)
        pads.add(chord[:, 1], t0, pan=0.6)
        # Sixteenth arpeggio from bar 9.
        if bar >= 8:
            notes = list(CHORDS[ch]) + [CHORDS[ch][0] + 12]
            pattern = [0, 1, 2, 3, 2, 1, 2, 3] * 2
            for s, p in enumerate(pattern):
                arps.add(arp_note(notes[p] + 12, s16, sr), t0 + s * s16,
                         pan=-0.4 if s % 2 else 0.4, gain=0.9 if s % 4 == 0 else 0.65)
        # Lead melody from bar 5.
        phrase = None
        if 4 <= bar < 8:
            phrase = LEAD_A[ch]
        elif 8 <= bar < 12:
            phrase = LEAD_B[ch]
        elif 12 <= bar < 15:
            phrase = LEAD_A[ch]
        elif bar == 15:
            phrase = LEAD_END
        if phrase:
            pos = 0
            for m, ln in phrase:
                if m is not None:
                    lead.add(lead_note(m, ln * e8 * 0.92, sr), t0 + pos * e8)
                pos += ln

    d = drums.looped()
    b = bass.looped() * duck[:, None]
    p = pads.looped() * (0.35 + 0.65 * duck)[:, None]
    l = lead.looped()
    a = arps.looped()

    def rms(x):
        return np.sqrt((x ** 2).mean()) + 1e-12

    b *= 0.25 / rms(b)
    p *= 0.12 / rms(p)
    l *= 0.20 / rms(l)
    a *= 0.08 / rms(a)
    d *= 0.30 / rms(d)
    l = l + circ_delay(l, sr, 0.375, 0.35)
    a = a + circ_delay(a, sr, 0.375, 0.3)
    wet = circ_reverb(0.6 * p + 0.5 * l + 0.4 * a + 0.1 * d, sr)
    mixed = d + b + p + l + a + 0.22 * wet
    mixed = np.tanh(mixed / 1.1) * 1.1      # soft limiter for the kick peaks
    return normalize(mixed, -1.0)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn in [("collectible", collectible), ("gem", gem), ("crash", crash),
                     ("button", button)]:
        write_wav(os.path.join(OUT, name + ".wav"), fn(), SR)
    write_wav(os.path.join(OUT, "music.wav"), music(), MSR)
    print("wrote sounds to %s" % os.path.relpath(OUT))


if __name__ == "__main__":
    main()
