"""Tiny numpy synth: oscillators, envelopes, FFT filters, WAV output."""
import wave

import numpy as np

TAU = 2.0 * np.pi


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def times(dur, sr):
    return np.arange(int(round(dur * sr))) / float(sr)


def phase_of(freq, sr):
    """Running phase (radians) for a per-sample frequency array."""
    return TAU * np.cumsum(freq) / sr


def harmonic(phase, f0, sr, kind="saw", bright=1.0, max_n=40):
    """Band-limited oscillator built from sines.

    kind: saw (all harmonics 1/n), square (odd 1/n), tri (odd 1/n^2).
    bright < 1 rolls the upper harmonics off, like a gentle low-pass.
    """
    out = np.zeros_like(phase)
    top = max(1, min(max_n, int(0.45 * sr / max(f0, 1.0))))
    for n in range(1, top + 1):
        if kind == "saw":
            a = 1.0 / n
        elif kind == "square":
            if n % 2 == 0:
                continue
            a = 1.0 / n
        elif kind == "tri":
            if n % 2 == 0:
                continue
            a = (1.0 if (n // 2) % 2 == 0 else -1.0) / (n * n)
        else:
            raise ValueError(kind)
        a *= np.exp(-(n - 1) * (1.0 - bright) * 0.6)
        out += a * np.sin(n * phase)
    return out


def adsr(n, sr, a=0.005, d=0.1, s=0.7, r=0.05, hold=None):
    """Attack/decay/sustain envelope over n samples with a release tail
    at the end; `hold` is how long (s) the note is held before release."""
    t = np.arange(n) / float(sr)
    hold = t[-1] - r if hold is None else hold
    env = np.where(t < a, t / max(a, 1e-9),
                   s + (1.0 - s) * np.exp(-(t - a) / max(d, 1e-9)))
    rel = np.clip(1.0 - (t - hold) / max(r, 1e-9), 0.0, 1.0)
    return env * np.where(t > hold, rel, 1.0)


def fft_filter(x, sr, lo=None, hi=None, order=2.0):
    """Smooth band-pass in the frequency domain (zero phase)."""
    n = len(x)
    f = np.fft.rfftfreq(n, 1.0 / sr)
    g = np.ones_like(f)
    if lo:
        g *= 1.0 / (1.0 + (lo / np.maximum(f, 1e-3)) ** (2 * order))
    if hi:
        g *= 1.0 / (1.0 + (f / hi) ** (2 * order))
    return np.fft.irfft(np.fft.rfft(x) * g, n)


def fade(x, sr, fin=0.002, fout=0.01):
    """Short fades so one-shots never start or stop on a click."""
    x = x.copy()
    a, b = int(fin * sr), int(fout * sr)
    if a:
        x[:a] *= np.linspace(0.0, 1.0, a)
    if b:
        x[-b:] *= np.linspace(1.0, 0.0, b)
    return x


def normalize(x, peak_db=-1.0):
    peak = np.abs(x).max()
    return x * (10 ** (peak_db / 20.0) / peak) if peak > 0 else x


def write_wav(path, x, sr):
    """x: (n,) mono or (n, 2) stereo floats in -1..1 -> 16-bit PCM."""
    x = np.asarray(x, float)
    ch = 1 if x.ndim == 1 else x.shape[1]
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(ch)
        w.setsampwidth(2)
        w.setframerate(sr)
        w.writeframes(pcm.tobytes())
