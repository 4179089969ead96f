"""Python client of the Tarvik plus instrument server on the session bus."""

from .client import JobResult, SearchOutcome, Sweep, Tarvik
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
    "Refused",
    "SearchOutcome",
    "Sweep",
    "Tarvik",
    "TarvikError",
    "Timeout",
    "UnknownMember",
]
