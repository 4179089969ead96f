"""The Python client against the headless server on the simulated box."""

import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy as np

import tarvik
from tarvik import errors

from .server import HERE, LIMIT_S, Server

F0 = 150000.0  # the simulated cantilever's resonance (TARVIK_SIM)


class ServedInstrument(unittest.TestCase):
    """One --serve server for the cases that leave it running."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server("--serve")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def box(self):
        return tarvik.Tarvik(bus=self.server.address)

    def test_status_through_the_context_manager(self):
        with self.box() as box:
            status = box.status()
        self.assertTrue(status["IsConnected"])
        self.assertEqual(status["InstrConnected"], 1)
        self.assertIsNone(self.server.process.poll(), "a --serve server outlives its clients")

    def test_error_replies_raise_typed_exceptions(self):
        cases = [
            ("unknown method", lambda b: b._call("NoSuchMethod"), errors.UnknownMember),
            ("unknown property", lambda b: b.get("NoSuchProperty"), errors.UnknownMember),
            ("argument of the wrong type", lambda b: b._call("LoadConfig", "i", (5,)), errors.InvalidArgs),
            ("not a finite number", lambda b: b.set("PLLCenterFrq", math.nan), errors.InvalidArgs),
        ]
        with self.box() as box:
            for what, call, expected in cases:
                with self.subTest(what), self.assertRaises(expected):
                    call(box)

    def test_a_start_while_busy_raises_busy(self):
        with self.box() as box:
            box.set_range(140e3, 160e3, step=10, step_time=0.05)
            box.start_sweep()
            try:
                with self.assertRaises(errors.Busy):
                    box.start_sweep()
                with self.assertRaises(errors.Busy):
                    box.start_search()
            finally:
                box.abort_sweep()
            self.assertFalse(box.is_busy())

    def test_a_sweep_comes_back_as_arrays_with_the_peak_at_the_resonance(self):
        progress = []
        with self.box() as box:
            box.set_range(140e3, 160e3, step=50, step_time=0.01)
            sweep = box.sweep(on_progress=lambda *p: progress.append(p))
        self.assertEqual(len(sweep), 401)
        for array in (sweep.frequencies, sweep.amplitudes, sweep.phases):
            self.assertIsInstance(array, np.ndarray)
            self.assertEqual(array.shape, (401,))
        # The frequency the box was tuned to: within a tuning step of the asked one.
        self.assertAlmostEqual(sweep.frequencies[0], 140e3, delta=0.006)
        self.assertTrue(np.all(np.diff(sweep.frequencies) > 0))
        self.assertLess(abs(sweep.peak_frequency() - F0), 200.0)
        self.assertTrue(progress, "progress is reported while waiting")
        self.assertEqual(progress[-1][0], progress[-1][1], "the last report is complete")

    def test_a_search_finds_and_keeps_the_resonance(self):
        with self.box() as box:
            box.set("OperatingMode", 0)
            box.set_range(140e3, 170e3, step=100, step_time=0.01)
            result = box.search()
            self.assertEqual(result.result, tarvik.client.FOUND)
            self.assertLess(abs(box.get("PLLCenterFrq") - F0), 100.0)

    def test_no_search_in_the_lock_in_mode(self):
        with self.box() as box:
            box.set("OperatingMode", 3)
            try:
                result = box.search(timeout=5)
            finally:
                box.set("OperatingMode", 0)
        self.assertEqual(result.result, tarvik.client.NOT_FOUND)
        self.assertIn("Lock-In", result.reason)

    def test_text_values_are_quantities_in_the_property_unit(self):
        with self.box() as box:
            box.set("PLLCenterFrq", "150k")
            self.assertLess(abs(box.get("PLLCenterFrq") - 150e3), 0.01)
            box.set("SearchStepTime", "20ms")
            self.assertAlmostEqual(box.get("SearchStepTime"), 0.02)
            for value in ("150kk", "1,5k", "150 kV", "abc"):
                with self.subTest(value), self.assertRaises(errors.InvalidArgs) as raised:
                    box.set("PLLCenterFrq", value)
                self.assertIn("PLLCenterFrq", str(raised.exception))
            with self.assertRaises(errors.InvalidArgs):
                box.set("PLLCenterFrq", True)

    def test_set_range_is_one_change_in_any_order(self):
        with self.box() as box:
            box.set_range(1.5e6, 1.6e6, step=500)
            self.assertEqual((box.get("SearchStartFrq"), box.get("SearchEndFrq")), (1.5e6, 1.6e6))
            box.set_range(20e3, 40e3, step=100)
            self.assertEqual((box.get("SearchStartFrq"), box.get("SearchEndFrq")), (20e3, 40e3))
            with self.assertRaises(errors.InvalidArgs):
                box.set_range(3e6, 4e6, step=10)
            self.assertEqual((box.get("SearchStartFrq"), box.get("SearchEndFrq")), (20e3, 40e3))

    def test_busy_through_the_whole_search_bisection_included(self):
        with self.box() as box:
            box.set("OperatingMode", 1)
            box.set_range(140e3, 160e3, step=100, step_time=0.01)
            seen = []
            try:
                box.start_search()
                while box.get("IsSearching"):
                    pass
                # The sweep of the search is over; its bisection still runs.
                seen.append(box.is_busy())
                box.abort_search()
            finally:
                box.abort_search()
                box.set("OperatingMode", 0)
        self.assertEqual(seen, [True])

    def test_a_timeout_aborts_the_sweep_and_hands_over_its_samples(self):
        with self.box() as box:
            box.set_range(140e3, 160e3, step=10, step_time=0.05)
            with self.assertRaises(errors.Timeout) as raised:
                box.sweep(timeout=0.5)
            self.assertFalse(box.is_busy(), "the sweep it started is aborted")
        self.assertIsNotNone(raised.exception.partial)
        self.assertGreater(len(raised.exception.partial), 0)

    def test_the_status_holds_what_the_window_shows(self):
        with self.box() as box:
            status = box.status()
        for name in ("InputRange", "FrqShiftScale", "OutputScale", "ScaleUnit", "StatusText", "StatusMessage"):
            self.assertIn(name, status)
        self.assertEqual(status["ScaleUnit"], "Hz/V")
        self.assertGreater(status["InputRange"], 0)
        self.assertIn("Status: ", status["StatusText"])

    def test_callbacks_report_progress_and_the_end(self):
        finished = threading.Event()
        progress = []
        with self.box() as box:
            box.set_range(145e3, 155e3, step=100, step_time=0.01)
            box.subscribe(on_progress=lambda *p: progress.append(p), on_finished=lambda r: finished.set())
            box.start_sweep()
            self.assertTrue(finished.wait(LIMIT_S), "on_finished is called")
        self.assertTrue(progress)

    def test_the_command_line_entry_point(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sweep.csv")
            cases = [
                (["status", ], 0, "IsConnected"),
                (["sweep", path, "--range", "145k", "155kHz", "--step", "100", "--step-time", "10ms"], 0,
                 "101 samples saved"),
                (["sweep", path, "--step", "1,5k"], 2, "not a quantity"),
                (["search", "--step-t", "20"], 2, "unrecognized arguments"),
                (["sweep", folder, "--range", "145k", "155k"], 2, "it is a folder"),
                (["sweep", path, "--range", "3M", "4M"], 2, "outside the box's tuning limits"),
                (["--version"], 0, "tarvik 1.0.0"),
            ]
            for args, status, text in cases:
                with self.subTest(args[0]):
                    run = subprocess.run(_tarvik_command() + ["--bus", self.server.address] + args,
                                         capture_output=True, text=True, timeout=LIMIT_S)
                    self.assertEqual(run.returncode, status, run.stderr)
                    self.assertIn(text, run.stdout + run.stderr)
            with open(path, newline="") as saved:
                lines = saved.read().split("\r\n")
            self.assertEqual(len(lines), 102)  # 101 lines and the empty rest
            self.assertAlmostEqual(float(lines[0].split(";")[0]), 145e3, delta=0.006)

    def test_the_example_client_reports_the_measured_peak(self):
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "examples", "tarvik_client.py"),
                                  "--bus", self.server.address, "--start", "140000", "--end", "160000",
                                  "--step", "50", "--step-time", "0.01", "--out", os.path.join(folder, "s.csv")],
                                 capture_output=True, text=True, timeout=LIMIT_S * 4)
        self.assertEqual(run.returncode, 0, run.stderr)
        peak = float(run.stdout.split("largest amplitude at ")[1].split(" Hz")[0])
        self.assertLess(abs(peak - F0), 200.0, run.stdout)


def _tarvik_command():
    """The installed `tarvik` beside this Python, else the module."""
    script = os.path.join(os.path.dirname(sys.executable), "tarvik")
    return [script] if os.path.exists(script) else [sys.executable, "-m", "tarvik.cli"]


class ServerFaults(unittest.TestCase):
    """Cases that end their server."""

    def test_a_server_for_a_client_ends_when_the_client_vanishes_mid_sweep(self):
        server = Server("-Automation", "--serve")
        try:
            client = subprocess.Popen(
                [sys.executable, "-c",
                 "import sys, time, tarvik\n"
                 "box = tarvik.Tarvik(bus=sys.argv[1]).__enter__()\n"
                 "box.set_range(140e3, 160e3, step=10, step_time=0.05)\n"
                 "box.start_sweep()\n"
                 "print('sweeping', flush=True)\n"
                 "time.sleep(600)\n", server.address],
                stdout=subprocess.PIPE, text=True, env=dict(os.environ, PYTHONPATH=_package_path()))
            self.assertEqual(client.stdout.readline().strip(), "sweeping")
            client.send_signal(signal.SIGKILL)
            client.wait(LIMIT_S)
            client.stdout.close()
            self.assertEqual(server.wait(), 0)
            self.assertIn("last automation client", server.process.stderr.read())
        finally:
            server.close()

    def test_when_the_bus_goes_the_client_says_so_and_the_server_ends(self):
        server = Server("--serve")
        try:
            with tarvik.Tarvik(bus=server.address) as box:
                self.assertTrue(box.get("IsConnected"))
                server.bus.stop()
                with self.assertRaises(errors.NotAvailable):
                    box.get("IsConnected")
            self.assertEqual(server.wait(), 3)
        finally:
            server.close()

    def test_no_server_is_not_available(self):
        with self.assertRaises(errors.NotAvailable):
            with tarvik.Tarvik(bus="unix:path=/nonexistent/bus"):
                pass


def _package_path():
    return os.path.dirname(os.path.dirname(tarvik.__file__))


if __name__ == "__main__":
    unittest.main()
