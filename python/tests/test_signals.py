"""The client's waits on the Progress and Finished signals and its one-call
sweep read, against a stand-in server on a private bus that speaks exactly
those members (the program's own tests cover the real server)."""

import shutil
import tempfile
import threading
import unittest

from jeepney import DBusAddress, MessageType, new_error, new_method_return, new_signal
from jeepney.bus_messages import message_bus
from jeepney.io.blocking import open_dbus_connection
from jeepney.low_level import HeaderFields

import tarvik
from tarvik.client import INTERFACE, PATH, SERVICE

from .server import PrivateBus

_INTROSPECTION = ('<node><interface name="%s"><signal name="Progress"/><signal name="Finished"/>'
                  '</interface></node>' % INTERFACE)


class StandIn(threading.Thread):
    """Owns the service name; a started job reports 1/3, 3/3, then Finished."""

    def __init__(self, address, result=0):
        super().__init__(daemon=True)
        self.conn = open_dbus_connection(bus=address)
        self.conn.send_and_get_reply(message_bus.RequestName(SERVICE), timeout=10)
        self.result = result
        self.done = threading.Event()

    def emit(self, member, signature, body):
        self.conn.send(new_signal(DBusAddress(PATH, interface=INTERFACE), member, signature, body))

    def run(self):
        while not self.done.is_set():
            try:
                message = self.conn.receive(timeout=0.1)
            except TimeoutError:
                continue
            except (OSError, EOFError):
                return
            if message.header.message_type != MessageType.method_call:
                continue
            member = message.header.fields.get(HeaderFields.member)
            if member == "Introspect":
                self.conn.send(new_method_return(message, "s", (_INTROSPECTION,)))
            elif member == "Get" and message.body[1] == "OperatingMode":
                self.conn.send(new_method_return(message, "v", (("n", 0),)))
            elif member in ("Attach", "Release", "FreqSweepAbort"):
                self.conn.send(new_method_return(message))
            elif member in ("SearchCenterFrqStart", "FreqSweepStart"):
                job = "search" if member.startswith("Search") else "sweep"
                self.conn.send(new_method_return(message, "b", (True,)))
                # Another job's signals first: a wait must not take them for its own.
                self.emit("Finished", "sis", ("other", 0, "not ours"))
                for done in (1, 3):
                    self.emit("Progress", "suud", (job, done, 3, 0.5 * (3 - done)))
                self.emit("Finished", "sis", (job, self.result, "stand-in"))
            elif member == "GetFreqSweep":
                self.conn.send(new_method_return(message, "adadaddduxa{sv}",
                                                 ([1000.0, 1010.0, 1020.0], [0.1, 0.9, 0.2], [10.0, 20.0, 30.0],
                                                  1000.0, 10.0, 3, 1765600000000, {"f0": ("d", 1010.5)})))
            else:
                self.conn.send(new_error(message, "org.freedesktop.DBus.Error.UnknownMethod", "s", (member,)))

    def stop(self):
        self.done.set()
        self.join(5)
        self.conn.close()


class SignalWaits(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarvik-py-signals-")
        self.bus = PrivateBus(self.home)

    def tearDown(self):
        self.bus.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def run_stand_in(self, result=0):
        stand_in = StandIn(self.bus.address, result)
        stand_in.start()
        self.addCleanup(stand_in.stop)

    def test_blocking_waits_follow_the_signals_of_their_own_job(self):
        for result in (0, 1):
            with self.subTest(result=result):
                self.run_stand_in(result)
                progress = []
                with tarvik.Tarvik(bus=self.bus.address) as box:
                    self.assertTrue(box.has_signals())
                    outcome = box.search(timeout=10, on_progress=lambda *p: progress.append(p))
                self.assertEqual(outcome, tarvik.JobResult("search", result, "stand-in"))
                self.assertEqual(progress, [(1, 3, 1.0), (3, 3, 0.0)])
                self.doCleanups()

    def test_a_sweep_is_read_in_one_call(self):
        self.run_stand_in()
        with tarvik.Tarvik(bus=self.bus.address) as box:
            sweep = box.sweep(timeout=10)
        self.assertEqual(list(sweep.frequencies), [1000.0, 1010.0, 1020.0])
        self.assertEqual(sweep.peak_frequency(), 1010.0)
        self.assertEqual(sweep.timestamp_ms, 1765600000000)
        self.assertEqual(sweep.fit, {"f0": 1010.5})

    def test_a_sweep_comes_back_with_how_it_ended(self):
        for result, complete in ((0, True), (2, False)):
            with self.subTest(result=result):
                self.run_stand_in(result)
                with tarvik.Tarvik(bus=self.bus.address) as box:
                    sweep = box.sweep(timeout=10)
                # A cut-short sweep keeps the samples it took, with the reason.
                self.assertEqual(len(sweep), 3)
                self.assertEqual(sweep.result, result)
                self.assertEqual(sweep.outcome, "stand-in")
                self.assertEqual(sweep.complete, complete)
                self.doCleanups()

    def test_callbacks_come_from_a_thread_of_their_own(self):
        self.run_stand_in()
        finished = []
        seen = threading.Event()
        with tarvik.Tarvik(bus=self.bus.address) as box:
            box.subscribe(on_finished=lambda r: (finished.append(r), r.job == "sweep" and seen.set()))
            box.start_sweep()
            self.assertTrue(seen.wait(10))
        self.assertIn(tarvik.JobResult("sweep", 0, "stand-in"), finished)
        self.assertNotEqual(threading.current_thread().name, "tarvik-signals")


if __name__ == "__main__":
    unittest.main()
