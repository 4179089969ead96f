"""Python client of the Tarvik plus instrument server on the session bus."""

from .client import JobResult, Sweep, Tarvik
from .recording import Recording, noise_spectrum, thermal_limit
from .errors import (
    Busy,
    InvalidArgs,
    NotAvailable,
    ReadOnly,
    Refused,
    TarvikError,
    Timeout,
    UnknownMember,
)

__all__ = [
    "Busy",
    "InvalidArgs",
    "JobResult",
    "NotAvailable",
    "ReadOnly",
    "Recording",
    "Refused",
    "Sweep",
    "Tarvik",
    "TarvikError",
    "Timeout",
    "UnknownMember",
    "noise_spectrum",
    "thermal_limit",
]
