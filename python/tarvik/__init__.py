"""Python client of the Tarvik plus instrument server on the session bus."""

__version__ = "1.0.0"

from .client import JobResult, SearchOutcome, Sweep, Tarvik  # noqa: E402
from .find import FindFailed, FindResult  # noqa: E402
from .recording import Recording, noise_spectrum, thermal_limit  # noqa: E402
from .errors import (  # noqa: E402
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
    "FindFailed",
    "FindResult",
    "InvalidArgs",
    "JobResult",
    "NotAvailable",
    "ReadOnly",
    "Recording",
    "Refused",
    "SearchOutcome",
    "Sweep",
    "Tarvik",
    "TarvikError",
    "Timeout",
    "UnknownMember",
    "noise_spectrum",
    "thermal_limit",
]
