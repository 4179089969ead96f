"""Quantities as text: "150k", "150 kHz", "20ms", read strictly (no locale, finite)."""

import math
import re

_PREFIX = {"p": 1e-12, "n": 1e-9, "u": 1e-6, "\u00b5": 1e-6, "m": 1e-3, "k": 1e3, "M": 1e6, "G": 1e9}
_QUANTITY = re.compile(r"^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([pnu\u00b5mkMG]?)\s*(\w*)\s*$")


def read_quantity(text, unit, bare_scale=1.0):
    """The value of `text` in `unit` ("150k" -> 150000.0 for "Hz"); a plain
    number is multiplied by `bare_scale` (for instance 1e-3 where a plain
    number counts milliseconds of a value in seconds). ValueError with the
    reason when it is no finite quantity in that unit."""
    match = _QUANTITY.match(text)
    if not match or match.group(3) not in ("", unit):
        raise ValueError("%r is not a quantity in %s (e.g. 150k, 150kHz, 20ms)" % (text, unit))
    plain = match.group(2) == "" and match.group(3) == ""
    value = float(match.group(1)) * (bare_scale if plain else _PREFIX.get(match.group(2), 1.0))
    if not math.isfinite(value):
        raise ValueError("%r is not a finite number" % text)
    return value
