""""Find resonance": the result object and the typed failure."""

import math

from . import errors

LOCKED = 0
NOT_FOUND = 1
ABORTED = 2


class FindResult:
    """How a "Find resonance" job ended: the resonance the loop is locked on
    (f0 in Hz, Q, amplitude in V, phase in radians and degrees), the time it
    took, how f0 and Q were measured, and the outcome in words."""

    def __init__(self, values):
        self.result = int(values.get("result", -1))
        self.reason = str(values.get("reason", ""))
        self.f0 = float(values.get("f0", 0.0))
        self.q = float(values.get("q", 0.0))
        self.amplitude = float(values.get("amplitude", 0.0))
        self.phase = float(values.get("phase", 0.0))
        self.phase_degrees = math.degrees(self.phase)
        self.elapsed_s = float(values.get("elapsedSeconds", 0.0))
        self.method = str(values.get("method", ""))

    @property
    def locked(self):
        return self.result == LOCKED

    @property
    def outcome(self):
        return {LOCKED: "locked", NOT_FOUND: "not found", ABORTED: "aborted"}.get(self.result, "none")

    def __repr__(self):
        return "FindResult(%s, f0=%.6g Hz, Q=%.6g, amplitude=%.4g V, phase=%.1f deg: %s)" % (
            self.outcome, self.f0, self.q, self.amplitude, self.phase_degrees, self.reason)


class FindFailed(errors.TarvikError):
    """The job ended without a lock (not found, or aborted); `result` is the
    FindResult, whose `reason` says why and what to try."""

    def __init__(self, result):
        super().__init__(result.reason or result.outcome)
        self.result = result
