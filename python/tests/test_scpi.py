"""The SCPI face driven as a lab drives its instruments: PyVISA with its
pure-Python back-end, and raw sockets for what no well-behaved client sends."""

import os
import select
import signal
import socket
import time
import unittest

import numpy as np
import pyvisa

from .server import LIMIT_S, Server

F0 = 150000.0  # the simulated cantilever's resonance (TARVIK_SIM)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_listener(port, server):
    """Returns once the server says it serves SCPI (on standard error)."""
    deadline = time.monotonic() + LIMIT_S
    said = b""
    fd = server.process.stderr.fileno()
    while b"SCPI served on" not in said:
        left = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        chunk = os.read(fd, 4096) if ready else b""
        if not chunk:
            raise RuntimeError("SCPI is not served on port %d: %s" % (port, said.decode(errors="replace")))
        said += chunk


class Raw:
    """A plain TCP client: bytes out, lines in."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=LIMIT_S)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data)

    def line(self):
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode()

    def ask(self, text):
        self.send(text.encode() + b"\n")
        return self.line()

    def closed_by_peer(self):
        """Whether the server closes the connection (waits for it)."""
        try:
            while self.sock.recv(65536):
                pass
            return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


class ScpiServed(unittest.TestCase):
    """One headless server with SCPI on a free loopback port."""

    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.server = Server("--serve", "--scpi", "127.0.0.1:%d" % cls.port,
                            user_ini="[SCPI]\nSaveFolder={home}/saves\nIdleTimeout=3\n")
        os.makedirs(os.path.join(cls.server.home, "saves"))
        wait_for_listener(cls.port, cls.server)
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.server.close()

    def open(self):
        inst = self.rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % self.port, read_termination="\n",
                                     write_termination="\n", timeout=int(LIMIT_S * 1000))
        self.addCleanup(inst.close)
        return inst

    def assertNoError(self, inst):
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')

    def test_identity_settings_and_refusals(self):
        inst = self.open()
        maker, model, serial, version = inst.query("*IDN?").split(",")
        self.assertEqual((maker, model), ("Zelvorix", "Tarvik plus"))
        self.assertTrue(serial and version)
        inst.write("FREQuency:CENTer 150 kHz")
        self.assertAlmostEqual(float(inst.query("freq:cent?")), 150000.0, delta=0.01)
        self.assertNoError(inst)
        inst.write("FREQ:STAR 3 MHZ")
        error = inst.query("SYST:ERR?")
        self.assertTrue(error.startswith("-222,"), error)
        self.assertIn("SearchStartFrq", error)
        self.assertAlmostEqual(float(inst.query("FREQ:CENT? MAX")), 2.5e6, delta=1e5)

    def test_search_sweep_block_and_fit(self):
        inst = self.open()
        inst.write("*CLS;FREQ:RANG 145 kHz,155 kHz,100 Hz;:SWE:DWEL 20 MS")
        self.assertNoError(inst)
        inst.write("SEAR")
        self.assertEqual(inst.query("*OPC?"), "1")  # answered when the search has ended
        inst.write("SWE")
        self.assertEqual(inst.query("BUSY?"), "1")
        self.assertEqual(inst.query("*OPC?"), "1")
        data = inst.query_binary_values("SWE:DATA?", datatype="d", container=np.array)
        rows = data.reshape(-1, 3)
        self.assertEqual(len(rows), 101)
        self.assertAlmostEqual(rows[0, 0], 145000.0, delta=0.01)  # the frequency the box was tuned to
        self.assertLess(abs(rows[np.argmax(rows[:, 1]), 0] - F0), 500.0)
        inst.write("FORM ASC")
        ascii_rows = np.array(inst.query_ascii_values("SWE:DATA?")).reshape(-1, 3)
        np.testing.assert_array_equal(ascii_rows, rows)
        inst.write("FORM REAL,64")
        fit = inst.query("FIT?").split(",")
        self.assertEqual(fit[0], "1", fit)
        self.assertLess(abs(float(fit[2]) - F0), 200.0)
        self.assertNoError(inst)

    def test_a_sweep_saves_only_into_the_folder(self):
        inst = self.open()
        inst.write("FREQ:RANG 149 kHz,151 kHz,200 Hz;:SWE:DWEL 10 MS;:SWE;*WAI")
        inst.write('SWE:SAVE "run.csv"')
        self.assertNoError(inst)
        self.assertTrue(os.path.isfile(os.path.join(self.server.home, "saves", "run.csv")))
        for name in ("../escape.csv", "/tmp/x.csv", ".hidden", ""):
            inst.write('SWE:SAVE "%s"' % name)
            self.assertTrue(inst.query("SYST:ERR?").startswith("-224,"), name)
        self.assertFalse(os.path.exists(os.path.join(self.server.home, "escape.csv")))

    def test_one_client_holds_the_instrument(self):
        first, second = self.open(), self.open()
        first.write("SYST:LOCK")
        second.write("FREQ:OFFS 5")
        error = second.query("SYST:ERR?")
        self.assertTrue(error.startswith("-203,"), error)
        self.assertEqual(second.query("SYST:LOCK:OWN?"), "OTHER")
        first.close()  # disconnecting lets go
        deadline = time.monotonic() + LIMIT_S
        while second.query("SYST:LOCK:OWN?") != "NONE" and time.monotonic() < deadline:
            pass  # each query is a round trip; the server notices the disconnection between them
        second.write("FREQ:OFFS 0")
        self.assertNoError(second)

    def test_malformed_input_changes_nothing(self):
        inst = self.open()
        inst.write("FREQ:CENT 151 kHz")
        raw = Raw(self.port)
        self.addCleanup(raw.close)
        for line in (b"FREQ:CENT 1.2e5;FREQ:CENT 1e5 x#\n", b"FREQ:CENT \x00\xff\n", b"FREQ:CENT \"1\n",
                     b"FREQ:CENT 1e5," + b"A" * 2000 + b"\n", b"FREQ:CENT #3ab\n"):
            raw.send(line)
            self.assertTrue(raw.ask("SYST:ERR?").startswith("-1"), line)
        raw.send(b"FREQ:CENT 1e5;" + b"X" * (1 << 20) + b"\n")
        self.assertTrue(raw.ask("SYST:ERR?").startswith("-363,"))
        self.assertAlmostEqual(float(raw.ask("FREQ:CENT?")), 151000.0, delta=0.01)
        liar = Raw(self.port)
        self.addCleanup(liar.close)
        liar.send(b"CONF:SAVE #9999999999")
        self.assertTrue(liar.closed_by_peer())
        self.assertAlmostEqual(float(inst.query("FREQ:CENT?")), 151000.0, delta=0.01)

    def test_idle_and_flooding_clients(self):
        idle = Raw(self.port)
        self.addCleanup(idle.close)
        self.assertTrue(idle.closed_by_peer())  # IdleTimeout=3 s
        flood = Raw(self.port)
        self.addCleanup(flood.close)
        flood.send(b"FREQ:CENT?\n" * 20000 + b"*OPC?\n")
        answers = [flood.line() for _ in range(20001)]
        self.assertEqual(answers[-1], "1")
        inst = self.open()
        self.assertEqual(inst.query("*OPC?"), "1")


def own_address():
    """An address of this machine other than loopback, or None."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.connect(("192.0.2.1", 9))  # no packet is sent
        address = probe.getsockname()[0]
        return None if address.startswith("127.") else address
    except OSError:
        return None
    finally:
        probe.close()


class ScpiAllowList(unittest.TestCase):
    def test_a_peer_outside_the_allow_list_is_refused_and_logged(self):
        address = own_address()
        if address is None:
            self.skipTest("no address besides loopback")
        port = free_port()
        server = Server("--serve", "--scpi", "0.0.0.0:%d" % port, "--scpi-allow", "198.51.100.0/24")
        try:
            wait_for_listener(port, server)  # loopback is always served
            outsider = socket.create_connection((address, port), timeout=LIMIT_S)
            try:
                self.assertEqual(outsider.recv(16), b"")  # closed at once
            except ConnectionResetError:
                pass
            outsider.close()
            server.process.send_signal(signal.SIGTERM)
            _, errors = server.process.communicate(timeout=LIMIT_S)
            self.assertIn("SCPI: refused a connection from %s:" % address, errors)
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
