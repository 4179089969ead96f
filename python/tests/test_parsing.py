"""What the client makes of error names and typed quantities (no server needed)."""

import argparse
import unittest

from tarvik import errors
from tarvik.cli import quantity


class ErrorNames(unittest.TestCase):
    def test_each_reply_has_its_class(self):
        cases = [
            ("org.freedesktop.DBus.Error.InvalidArgs", errors.InvalidArgs),
            ("com.zelvorix.Tarvikplus.Error.Busy", errors.Busy),
            ("org.freedesktop.DBus.Error.UnknownMethod", errors.UnknownMember),
            ("org.freedesktop.DBus.Error.UnknownProperty", errors.UnknownMember),
            ("org.freedesktop.DBus.Error.PropertyReadOnly", errors.ReadOnly),
            ("org.freedesktop.DBus.Error.ServiceUnknown", errors.NotAvailable),
            ("org.freedesktop.DBus.Error.NoReply", errors.Timeout),
            ("org.example.Error.Strange", errors.TarvikError),
        ]
        for name, expected in cases:
            with self.subTest(name):
                error = errors.from_reply(name, "text")
                self.assertIs(type(error), expected)
                self.assertEqual(error.name, name)
                self.assertEqual(str(error), "text")


class Quantities(unittest.TestCase):
    def test_prefixes_and_units_are_read_strictly(self):
        hz = quantity("Hz")
        seconds = quantity("s")
        for text, expected in [("150000", 150e3), ("150k", 150e3), ("150 kHz", 150e3), ("1.5M", 1.5e6),
                               ("-2k", -2e3), ("1e3k", 1e6)]:
            with self.subTest(text):
                self.assertAlmostEqual(hz(text), expected)
        self.assertAlmostEqual(seconds("20ms"), 0.02)
        # A plain step time counts milliseconds, as tarvik-plus counts it.
        self.assertAlmostEqual(quantity("s", bare_scale=1e-3)("20"), 0.02)
        self.assertAlmostEqual(quantity("s", bare_scale=1e-3)("0.5s"), 0.5)
        for text in ["", "k", "150K", "150kk", "1,5k", "150 kHz s", "nan", "inf", "150Hz", "1e400"]:
            with self.subTest(text), self.assertRaises(argparse.ArgumentTypeError):
                (seconds if text == "150Hz" else hz)(text)


if __name__ == "__main__":
    unittest.main()
