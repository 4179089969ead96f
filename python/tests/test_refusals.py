"""One rule set: the values every front hands to the instrument, which
refuses them; the client raises the instrument's own refusal (kind and
reason) and changes nothing. The cases are shared with the program's tests
(tests/support/RefusalCases.json)."""

import json
import math
import os
import unittest

import tarvik
from tarvik import errors

from .server import HERE, Server

CASES = os.path.join(HERE, "..", "..", "tests", "support", "RefusalCases.json")
KINDS = {"InvalidArgs": errors.InvalidArgs, "Busy": errors.Busy}


def _number(value):
    # JSON holds no NaN: the text "nan" stands for it.
    return math.nan if value == "nan" else value


def _drive(box, bus):
    if "property" in bus:
        box.set(bus["property"], _number(bus["value"]))
    elif bus["method"] == "SetSearchRange":
        box.set_range(*bus["args"])
    elif bus["method"] == "SaveConfig":
        box.save_config(*bus["args"])
    else:
        raise AssertionError("no client call for %s" % bus["method"])


class OneRuleSet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--serve")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_every_bad_value_raises_the_instruments_refusal(self):
        with open(CASES) as source:
            cases = json.load(source)["cases"]
        with tarvik.Tarvik(bus=self.server.address) as box:
            for case in cases:
                with self.subTest(case["what"]):
                    box.set_range(150e3, 151e3, step=100)
                    if case.get("busy"):
                        box.start_sweep()
                    before = box.status()
                    try:
                        with self.assertRaises(KINDS[case["kind"]]) as raised:
                            _drive(box, case["bus"])
                        self.assertIn(case["reason"], str(raised.exception))
                        after = box.status()
                        for name in ("PLLCenterFrq", "SearchStartFrq", "SearchEndFrq", "SearchStepFrq",
                                     "SearchStepTime"):
                            self.assertEqual(after[name], before[name], name)
                    finally:
                        box.abort_sweep()


if __name__ == "__main__":
    unittest.main()
