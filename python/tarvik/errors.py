"""Typed exceptions for the server's error replies and the client's own failures."""


class TarvikError(Exception):
    """Any failure of a call to Tarvik plus.

    `name` is the D-Bus error name if any; `reason` the instrument's or the
    client's reason in words. A job stopped at its time limit (Timeout)
    also carries `job` ("search" or "sweep") and `partial`: the samples
    taken so far as a `Sweep`, never dropped. (A job that ends by itself,
    found or not, completed or cut short, is no error: `search()` and
    `sweep()` return how it ended.)
    """

    def __init__(self, message, name="", reason=None, job=None, result=None, partial=None):
        super().__init__(message)
        self.name = name
        self.reason = message if reason is None else reason
        self.job = job
        self.result = result
        self.partial = partial


class InvalidArgs(TarvikError):
    """The server refused a value (not finite, wrong type, out of its meaning)."""


class Busy(TarvikError):
    """A search or sweep runs; the request must wait until it has finished."""


class UnknownMember(TarvikError):
    """The server does not offer this method or property."""


class NotAvailable(TarvikError):
    """No server answers: no session bus, the bus has gone, or nothing provides the name."""


class ReadOnly(TarvikError):
    """The property can only be read."""


class Refused(TarvikError):
    """The instrument refused the request (for instance no detector box answers)."""


class Timeout(TarvikError):
    """A wait ended at its time limit (a job the client started is aborted first)."""


# The last part of a D-Bus error name decides the class.
_BY_SUFFIX = {
    "InvalidArgs": InvalidArgs,
    "Busy": Busy,
    "UnknownMethod": UnknownMember,
    "UnknownProperty": UnknownMember,
    "PropertyReadOnly": ReadOnly,
    "UnknownInterface": UnknownMember,
    "UnknownObject": NotAvailable,
    "ServiceUnknown": NotAvailable,
    "NameHasNoOwner": NotAvailable,
    "NoReply": Timeout,
    "Timeout": Timeout,
    "TimedOut": Timeout,
    "Disconnected": NotAvailable,
    "NoServer": NotAvailable,
    "Spawn.ChildExited": NotAvailable,
}


def from_reply(name, message):
    """The exception for a D-Bus error reply `name` with its text."""
    for suffix, cls in _BY_SUFFIX.items():
        if name.endswith("." + suffix):
            return cls(message or name, name)
    return TarvikError(message or name, name)
