"""Recordings through the Python client, and the spectrum it computes."""

import math
import os
import tempfile
import unittest

import time

import numpy as np
from jeepney import MatchRule
from jeepney.bus_messages import message_bus
from jeepney.io.blocking import open_dbus_connection

import tarvik
from tarvik import errors
from tarvik.client import INTERFACE, PATH
from tarvik.recording import LOST, TAKEN

from .server import Server

try:
    import h5py
except ImportError:  # python3-h5py is installed by scripts/deps.sh
    h5py = None


class Spectrum(unittest.TestCase):
    def test_white_noise_gives_its_density(self):
        rate, density = 1000.0, 0.1
        x = np.random.default_rng(3).normal(0.0, density * math.sqrt(rate / 2), 100000)
        x[500] = np.nan  # a gap: its segments are left out
        f, d, used = tarvik.noise_spectrum(x, rate, 1024)
        self.assertEqual(len(f), 513)
        self.assertEqual(used, 193)
        self.assertAlmostEqual(float(np.sqrt(np.mean(d[5:-5] ** 2))) / density, 1.0, delta=0.03)

    def test_thermal_limit(self):
        self.assertAlmostEqual(tarvik.thermal_limit(3e5, 30000, 1e-8, 40, 300), 0.001816, delta=1e-6)


class Recordings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--serve", sim="f0=150000,q=300")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def box(self):
        return tarvik.Tarvik(bus=self.server.address)

    def test_record_returns_arrays_with_metadata(self):
        with self.box() as box:
            box.set("PLLCenterFrq", 150000.0)
            seen = []
            r = box.record(1.0, 500, on_progress=lambda *p: seen.append(p))
        self.assertEqual(len(r), 500)
        self.assertEqual(r.rate, 500.0)
        self.assertEqual(r.metadata["samples"], 500)
        self.assertEqual(r.metadata["state"], "finished")
        read = (r.state == TAKEN) | (r.state == 1)
        self.assertGreater(np.count_nonzero(read), 450)
        self.assertTrue(np.all(np.isnan(r.shift[r.state == LOST])))
        self.assertTrue(np.all(np.isnan(r.phase)))  # closed loop: no phase
        self.assertAlmostEqual(r.times[1] - r.times[0], 0.002)
        self.assertTrue(seen)

    def test_a_rate_the_link_cannot_sustain_is_refused_with_the_reason(self):
        with self.box() as box:
            with self.assertRaises(errors.InvalidArgs) as refused:
                box.record(1.0, 100000)
        self.assertIn("at most", str(refused.exception))

    def test_batches_arrive_while_recording(self):
        conn = open_dbus_connection(bus=self.server.address)
        rule = MatchRule(type="signal", path=PATH, interface=INTERFACE, member="RecorderSamples")
        try:
            conn.send_and_get_reply(message_bus.AddMatch(rule), timeout=10)
            with conn.filter(rule, bufsize=1000) as batches, self.box() as box:
                r = box.record(1.0, 1000)
                deadline = time.monotonic() + 10
                numbers = []
                while time.monotonic() < deadline and (not numbers or numbers[-1] < len(r)):
                    try:
                        message = conn.recv_until_filtered(batches, timeout=1)
                    except TimeoutError:
                        break
                    shift, _amplitude, _locked, _state, first, rate = message.body
                    self.assertEqual(rate, 1000.0)
                    numbers.append(first + len(shift))
            self.assertGreaterEqual(len(numbers), 5)  # several batches, at most 20 a second
            self.assertEqual(numbers[-1], 1000)
        finally:
            conn.close()

    @unittest.skipIf(h5py is None, "python3-h5py is not installed")
    def test_the_file_opens_with_h5py(self):
        folder = tempfile.mkdtemp(prefix="tarvik-py-rec-")
        path = os.path.join(folder, "r.h5")
        with self.box() as box:
            r = box.record(0.5, 200, file=path)
        with h5py.File(path, "r") as f:
            self.assertEqual(f.attrs["SampleRate"], 200.0)
            self.assertEqual(len(f["shift"]), 100)
            self.assertEqual(f["shift"].attrs["units"].decode() if isinstance(f["shift"].attrs["units"], bytes)
                             else f["shift"].attrs["units"], "Hz")
            np.testing.assert_array_equal(f["state"][:], r.state)


if __name__ == "__main__":
    unittest.main()
