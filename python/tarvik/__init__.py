"""Python client of the Tarvik plus instrument server on the session bus."""

from .client import JobResult, Sweep, Tarvik
from .find import FindFailed, FindResult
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
    "FindFailed",
    "FindResult",
    "InvalidArgs",
    "JobResult",
    "NotAvailable",
    "ReadOnly",
    "Refused",
    "Sweep",
    "Tarvik",
    "TarvikError",
    "Timeout",
    "UnknownMember",
]
