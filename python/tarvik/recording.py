"""Recordings of the frequency shift, amplitude, phase and lock, and their
noise spectrum."""

import math

import numpy as np

# What became of each sample (the "state" column of a recording).
TAKEN, LATE, LOST, PAUSED, NO_BOX = range(5)

BOLTZMANN = 1.380649e-23  # J/K


class Recording:
    """Samples taken at `rate` per second: shift (Hz), amplitude (V), phase
    (rad), locked (1, 0, -1 not read), state (TAKEN, LATE, LOST, PAUSED,
    NO_BOX); a value not read is NaN. Sample i was due (first + i) / rate s
    after the start. `metadata` holds the recorder's status at the end
    (counts of each kind, file, message)."""

    def __init__(self, shift, amplitude, phase, locked, state, first, rate, metadata=None):
        self.shift = np.asarray(shift, dtype=float)
        self.amplitude = np.asarray(amplitude, dtype=float)
        self.phase = np.asarray(phase, dtype=float)
        self.locked = np.asarray(locked, dtype=np.int8)
        self.state = np.asarray(state, dtype=np.uint8)
        self.first = int(first)
        self.rate = float(rate)
        self.metadata = dict(metadata or {})

    def __len__(self):
        return len(self.shift)

    @property
    def times(self):
        """Seconds since the start of the recording, one per sample."""
        return (self.first + np.arange(len(self))) / self.rate

    def noise_spectrum(self, segment=None):
        """The one-sided density of the shift, see noise_spectrum()."""
        return noise_spectrum(self.shift, self.rate, segment)


def default_segment(count):
    """The largest power of two (16 to 65536) that leaves at least 8 segments."""
    n = 16
    while n * 2 <= 65536 and n * 2 * 9 // 2 <= count:
        n *= 2
    return n


def noise_spectrum(samples, rate, segment=None):
    """Welch's one-sided amplitude spectral density (unit per sqrt(Hz)) of
    `samples` taken at `rate`: Hann-windowed segments of `segment` samples
    (a power of two), 50 % overlap, each without its mean; a segment with a
    NaN (a gap) is left out. Returns (frequencies, density, segments used),
    as the program computes it."""
    x = np.asarray(samples, dtype=float)
    n = int(segment or default_segment(len(x)))
    if n < 16 or n & (n - 1) or len(x) < n or not rate > 0:
        raise ValueError("need a power-of-two segment of 16 samples or more, no longer than the data")
    window = 0.5 - 0.5 * np.cos(2 * math.pi * np.arange(n) / n)
    power = np.zeros(n // 2 + 1)
    used = 0
    for start in range(0, len(x) - n + 1, n // 2):
        piece = x[start:start + n]
        if not np.all(np.isfinite(piece)):
            continue
        power += np.abs(np.fft.rfft((piece - piece.mean()) * window)) ** 2
        used += 1
    if used == 0:
        raise ValueError("no segment without a gap")
    scale = np.full(power.shape, 2.0 / (rate * np.sum(window ** 2) * used))
    scale[0] /= 2
    scale[-1] /= 2
    return np.arange(n // 2 + 1) * rate / n, np.sqrt(power * scale), used


def thermal_limit(f0, q, amplitude_m, spring_n_per_m, temperature_k=300.0):
    """The thermal limit of frequency detection, Hz/sqrt(Hz):
    (1 / A) sqrt(f0 kB T / (pi k Q))."""
    return math.sqrt(f0 * BOLTZMANN * temperature_k / (math.pi * spring_n_per_m * q)) / amplitude_m
