"""Typed exceptions for the server's error replies and the client's own failures."""


class TarvikError(Exception):
    """Any failure of a call to Tarvik plus; `name` is the D-Bus error name if any."""

    def __init__(self, message, name=""):
        super().__init__(message)
        self.name = name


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
    """A wait ended at its time limit."""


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
