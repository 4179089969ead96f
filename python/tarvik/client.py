"""The client: one connection to the session bus, typed errors, blocking and
callback-based waits on the server's Progress and Finished signals, sweeps as
numpy arrays.

Servers that do not send the signals yet, or lack the one-call sweep read,
are served by polling and by per-sample reads instead; callers see the same
interface either way.
"""

import collections
import math
import threading
import time

import numpy as np
from jeepney import DBusAddress, MatchRule, MessageType, Properties, new_method_call
from jeepney.bus_messages import message_bus
from jeepney.io.blocking import open_dbus_connection
from jeepney.low_level import HeaderFields

from . import errors
from .find import FindFailed, FindResult
from .recording import Recording, noise_spectrum
from .units import read_quantity

SERVICE = "com.zelvorix.Tarvikplus"
PATH = "/com/zelvorix/Tarvikplus"
INTERFACE = "com.zelvorix.ITarvikplus"

# Result codes of the Finished signal.
FOUND = 0
NOT_FOUND = 1
ABORTED = 2

# Modes 1 and 2 end their search with 14 bisection steps after the sweep.
_BISECTION_STEPS = 14
_POLL_S = 0.1

JobResult = collections.namedtuple("JobResult", "job result reason")
JobResult.__doc__ = "How a search or sweep ended: job name, result code (0 done/found), reason text."

# The unit of each property that a text value may name ("150k", "20ms");
# the others take plain numbers only.
_UNITS = {
    "PLLCenterFrq": "Hz", "PLLOffsetFrq": "Hz", "SearchStartFrq": "Hz", "SearchEndFrq": "Hz",
    "SearchStepFrq": "Hz", "CalibQuartzFrq": "Hz", "SearchStepTime": "s", "StatusCheckRate": "ms",
    "PLLPhaseShift": "rad",
}
# What status() reads: every value the main window's status area shows.
_STATUS = ("IsConnected", "InstrConnected", "IsLocked", "InputGainCheck", "OperatingMode", "PLLCenterFrq",
           "PLLOffsetFrq", "CurrentInputFrq", "CurrentPLLFrq", "CurrentInputPhase", "CurrentInputAmplitude",
           "InputAutoGain", "OutputPosPolarity", "TipGuardActive", "InputRange", "FrqShiftScale",
           "OutputScale", "ScaleUnit", "StatusText", "StatusMessage", "IsBusy", "IsSearching",
           "SearchStartFrq", "SearchEndFrq", "SearchStepFrq", "SearchStepTime")
SearchOutcome = collections.namedtuple("SearchOutcome", "result reason advised_step_time")
SearchOutcome.__doc__ = ("How the last search ended: result code (-1 none yet, 0 found, 1 not found, 2 aborted), "
                         "the reason in words, the step time (s) that would work, 0 when none.")


class Sweep:
    """A recorded sweep: sample frequencies (Hz), amplitudes, phases (degrees).

    `fit` is the server's resonance fit of the sweep (the driven damped
    oscillator, amplitude and phase together), {} where the server offers
    none. Keys: "valid" (bool), "outcome" ("Fitted", "FittedAtEdge",
    "NoResonance", ...), "message"; for a valid fit "resonanceFrq" (Hz),
    "quality" (Q), "peakAmplitude" (the amplitude's unit), "phaseOffset"
    (degrees, like `phases`), each with its one-sigma "...Error",
    "reducedChiSquare", "samples" and "iterations".
    """

    def __init__(self, frequencies, amplitudes, phases_degrees, start, step, timestamp_ms=None, fit=None):
        self.frequencies = np.asarray(frequencies, dtype=float)
        self.amplitudes = np.asarray(amplitudes, dtype=float)
        self.phases = np.asarray(phases_degrees, dtype=float)
        self.start = float(start)
        self.step = float(step)
        self.timestamp_ms = timestamp_ms
        self.fit = dict(fit or {})
        # The bus gives the phase offset in radians; here it reads as the phases do.
        for key in ("phaseOffset", "phaseOffsetError"):
            if key in self.fit:
                self.fit[key] = math.degrees(self.fit[key])
        # How the sweep ended, as the server's Finished signal said it: result
        # code (0 completed, 2 aborted) and reason ("completed", "aborted",
        # "aborted: box lost"); None when it was read without waiting for it.
        self.result = None
        self.outcome = None

    @property
    def complete(self):
        """Whether the sweep ran to its end (a cut-short one keeps the samples taken)."""
        return self.result == FOUND

    def __len__(self):
        return len(self.frequencies)

    def peak_index(self):
        """Index of the largest amplitude (ValueError for an empty sweep)."""
        if len(self) == 0:
            raise ValueError("the sweep holds no samples")
        return int(np.argmax(self.amplitudes))

    def peak_frequency(self):
        """The frequency the box really measured at the largest amplitude."""
        return float(self.frequencies[self.peak_index()])

    def save(self, path):
        """Writes "frequency;amplitude;phase in degrees" lines (CR LF), as the program does."""
        with open(path, "w", newline="") as out:
            for f, a, p in zip(self.frequencies, self.amplitudes, self.phases):
                out.write("%.9g;%.9g;%.9g\r\n" % (f, a, p))


class Tarvik:
    """One server on the bus. As a context manager it attaches on entry (the
    server stays while held) and lets go on exit.

    `bus`: "SESSION" or a D-Bus address; `timeout`: seconds per call.
    """

    def __init__(self, bus="SESSION", timeout=10.0):
        self._bus = bus
        self._timeout = timeout
        self._conn = None
        self._attached = False
        self._types = {}
        self._signals = None  # whether the server announces Progress/Finished
        self._listener = None
        self._address = DBusAddress(PATH, bus_name=SERVICE, interface=INTERFACE)

    # ---- connection ------------------------------------------------------

    def open(self):
        if self._conn is None:
            try:
                self._conn = open_dbus_connection(bus=self._bus)
            except (OSError, KeyError, ValueError) as error:
                raise errors.NotAvailable("no session bus: %s" % error) from error
        return self

    def close(self):
        if self._listener is not None:
            self._listener.stop()
            self._listener = None
        if self._conn is not None:
            if self._attached:
                try:
                    self._call("Release")
                except errors.TarvikError:
                    pass  # the server or the bus has gone: nothing to let go of
            self._attached = False
            self._conn.close()
            self._conn = None

    def attach(self):
        """Holds the server: it does not end (or close its window) while held."""
        self._call("Attach")
        self._attached = True

    def __enter__(self):
        self.open()
        try:
            self.attach()
        except Exception:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _send(self, message, timeout=None):
        self.open()
        try:
            reply = self._conn.send_and_get_reply(message, timeout=timeout or self._timeout)
        except TimeoutError as error:
            raise errors.Timeout("no reply from Tarvik plus") from error
        except (OSError, EOFError) as error:
            raise errors.NotAvailable("the bus has gone: %s" % error) from error
        if reply.header.message_type == MessageType.error:
            name = reply.header.fields.get(HeaderFields.error_name, "")
            text = reply.body[0] if reply.body and isinstance(reply.body[0], str) else ""
            raise errors.from_reply(name, text)
        return reply.body

    def _call(self, member, signature=None, body=(), interface=INTERFACE, timeout=None):
        address = DBusAddress(PATH, bus_name=SERVICE, interface=interface)
        return self._send(new_method_call(address, member, signature, tuple(body)), timeout)

    # ---- properties and methods -----------------------------------------

    def get(self, name):
        """Reads a property of the automation interface."""
        signature, value = self._send(Properties(self._address).get(name))[0]
        self._types[name] = signature
        return value

    def set(self, name, value):
        """Writes a property with the type the server gives it. Text is read
        as a quantity in the property's unit ("150k" or "150 kHz" for a
        frequency, "20ms" for the step time in seconds); text that is none
        raises InvalidArgs with the reason. Whether the value is acceptable
        is the instrument's answer (InvalidArgs or Busy with its reason)."""
        if name not in self._types:
            self.get(name)
        signature = self._types[name]
        try:
            value = self._convert(name, signature, value)
        except (TypeError, ValueError) as error:
            raise errors.InvalidArgs("%s: %s" % (name, error)) from None
        self._send(Properties(self._address).set(name, signature, value))

    @staticmethod
    def _convert(name, signature, value):
        if isinstance(value, str):
            unit = _UNITS.get(name, "")
            if signature in ("n", "i", "u", "x") and not unit:
                return int(value.strip(), 10)
            number = read_quantity(value, unit)
            return number if signature == "d" else int(round(number))
        if signature == "d":
            if isinstance(value, bool):
                raise TypeError("a truth value is no number")
            return float(value)
        if signature == "b":
            return bool(value)
        return int(value)

    def status(self):
        """What the instrument shows, as the main window's status area shows
        it: every value with the server's name and unit (Hz, V; the two
        scales in "ScaleUnit", Hz/V or degrees per volt in the Lock-In mode;
        "CurrentInputPhase" in radians and "CurrentInputPhaseDegrees" as the
        window shows it), the status lines ("StatusText") and the message
        line ("StatusMessage"). Values an older server lacks are left out."""
        status = {}
        for name in _STATUS:
            try:
                status[name] = self.get(name)
            except errors.UnknownMember:
                continue
        if "CurrentInputPhase" in status:
            status["CurrentInputPhaseDegrees"] = math.degrees(status["CurrentInputPhase"])
        return status

    def set_range(self, start, end, step=None, step_time=None):
        """Search and sweep range in Hz as one change (any order relative to
        the old range), step in Hz (the current one when None), step time in
        seconds. The instrument takes the range whole or refuses it
        (InvalidArgs or Busy with its reason)."""
        if step is None:
            step = self.get("SearchStepFrq")
        try:
            values = tuple(self._convert(n, "d", v) for n, v in
                           (("SearchStartFrq", start), ("SearchEndFrq", end), ("SearchStepFrq", step)))
        except (TypeError, ValueError) as error:
            raise errors.InvalidArgs("SetSearchRange: %s" % error) from None
        self._call("SetSearchRange", "ddd", values)
        if step_time is not None:
            self.set("SearchStepTime", step_time)

    def load_config(self, name=""):
        return bool(self._call("LoadConfig", "s", (name,))[0])

    def save_config(self, name=""):
        return bool(self._call("SaveConfig", "s", (name,))[0])

    def is_busy(self):
        """A search (in any phase, its bisection included) or a sweep runs."""
        try:
            return bool(self.get("IsBusy"))
        except errors.UnknownMember:
            return bool(self.get("IsSearching"))  # an older server

    def _start(self, member):
        if not self._call(member)[0]:
            if self.is_busy():
                raise errors.Busy("a search or sweep runs")
            raise errors.Refused("the instrument refused to start (does the detector box answer?)")

    def start_search(self):
        self._start("SearchCenterFrqStart")

    def abort_search(self):
        self._call("SearchCenterFrqAbort")

    def start_sweep(self):
        self._start("FreqSweepStart")

    def abort_sweep(self):
        self._call("FreqSweepAbort")

    # ---- waits -------------------------------------------------------------

    def has_signals(self):
        """Whether the server announces Progress and Finished."""
        if self._signals is None:
            xml = self._call("Introspect", interface="org.freedesktop.DBus.Introspectable")[0]
            self._signals = '<signal name="Finished"' in xml
        return self._signals

    @staticmethod
    def _rule(member, interface=INTERFACE, sender=None):
        # The bus matches the well-known name; messages carry the owner's
        # unique name, so the local filters go without a sender.
        return MatchRule(type="signal", sender=sender, path=PATH, interface=interface, member=member)

    def _run_job(self, job, start, timeout, on_progress):
        """Starts a job and blocks until it has finished; JobResult."""
        if not self.has_signals():
            start()
            return self._poll_job(job, timeout, on_progress)
        rules = [self._rule(m, sender=SERVICE) for m in ("Progress", "Finished")]
        for rule in rules:
            self._send(message_bus.AddMatch(rule))
        try:
            with self._conn.filter(self._rule("Progress"), bufsize=100000) as progress, \
                    self._conn.filter(self._rule("Finished"), bufsize=100) as finished:
                start()
                deadline = time.monotonic() + timeout
                while True:
                    while progress:
                        message = progress.popleft()
                        if on_progress is not None and message.body[0] == job:
                            on_progress(*message.body[1:4])
                    while finished:
                        name, result, reason = finished.popleft().body[:3]
                        if name == job:
                            return JobResult(name, result, reason)
                    left = deadline - time.monotonic()
                    if left <= 0:
                        raise self._timed_out(job, timeout)
                    try:
                        # It hands back (and takes out of the queue) the message it waited for.
                        finished.appendleft(self._conn.recv_until_filtered(finished, timeout=min(left, _POLL_S)))
                    except TimeoutError:
                        pass
                    except (OSError, EOFError) as error:
                        raise errors.NotAvailable("the bus has gone: %s" % error) from error
        finally:
            for rule in rules:
                try:
                    self._send(message_bus.RemoveMatch(rule))
                except errors.TarvikError:
                    pass

    def _poll_job(self, job, timeout, on_progress):
        """The same wait for servers without the signals: polls the busy flag."""
        deadline = time.monotonic() + timeout
        total = self._expected_samples()
        step_time = self.get("SearchStepTime")
        while self.is_busy():
            if on_progress is not None:
                done = min(int(self.get("FreqSweepSamples")), total)
                on_progress(done, total, (total - done) * step_time)
            if time.monotonic() > deadline:
                raise self._timed_out(job, timeout)
            time.sleep(_POLL_S)
        if job == "search" and self.get("OperatingMode") in (1, 2):
            time.sleep(_BISECTION_STEPS * step_time + 0.5)  # the bisection after the sweep
        if on_progress is not None:
            on_progress(total, total, 0.0)
        return JobResult(job, FOUND, "finished (polled)")

    def _timed_out(self, job, timeout):
        """Aborts the job this client started and returns the Timeout to
        raise, with what the job measured."""
        try:
            (self.abort_search if job == "search" else self.abort_sweep)()
            partial = self.get_sweep() if job == "sweep" else None
        except errors.TarvikError:
            partial = None
        message = "the %s did not finish within %g s and was aborted" % (job, timeout)
        return errors.Timeout(message, job=job, partial=partial)

    def _expected_samples(self):
        start, end, step = (self.get(n) for n in ("SearchStartFrq", "SearchEndFrq", "SearchStepFrq"))
        if step <= 0:
            return 1
        # As the program counts: a span that is a whole number of steps up to
        # rounding ends on its last step.
        steps = abs(end - start) / step
        whole = round(steps) if abs(steps - round(steps)) <= 1e-6 else math.floor(steps)
        return int(min(whole + 1, 1023))

    def _default_timeout(self):
        return self._expected_samples() * self.get("SearchStepTime") * 2 + 60.0

    def search_outcome(self):
        """How the last search ended: SearchOutcome(result, reason,
        advised_step_time in s, 0 when none), read from the server."""
        return SearchOutcome(int(self.get("SearchResult")), self.get("SearchOutcome"),
                             float(self.get("SearchAdvisedStepTime")))

    @property
    def settled_search(self):
        """Settled search: in modes 1/2 an unsettled or unresolved sweep is
        swept again with the advised range and step time instead of giving up."""
        return bool(self.get("SettledSearch"))

    @settled_search.setter
    def settled_search(self, on):
        self.set("SettledSearch", bool(on))

    def search(self, timeout=None, on_progress=None):
        """Finds the centre frequency; blocks until it has finished and
        returns how it ended, a JobResult (result 0: found, now the centre
        frequency; 1 not found, 2 aborted; with the reason), as `sweep()`
        returns its sweep with how it ended. Raises Timeout (after aborting
        the search) past `timeout` seconds. `on_progress(done, total,
        remaining_s)` is called on this thread while waiting."""
        if self.get("OperatingMode") == 3:
            # The Lock-In mode has no resonance search: the start succeeds and nothing follows.
            return JobResult("search", NOT_FOUND, "no search in the Lock-In mode")
        return self._run_job("search", self.start_search, timeout or self._default_timeout(), on_progress)

    def sweep(self, timeout=None, on_progress=None):
        """Records a sweep over the range; blocks until it has finished and
        returns it with how it ended (`result`, `outcome`, `complete`): a sweep
        cut short (aborted, box lost) comes back with the samples taken, as a
        search comes back with its result and reason. Raises Timeout (after
        aborting the sweep, with the samples taken as `partial`) past
        `timeout` seconds."""
        result = self._run_job("sweep", self.start_sweep, timeout or self._default_timeout(), on_progress)
        sweep = self.get_sweep()
        sweep.result = result.result
        sweep.outcome = result.reason
        return sweep

    def start_find(self, start=None, end=None):
        """Starts "Find resonance" over start..end (Hz), or over the whole
        tuning range when both are None."""
        if (start is None) != (end is None):
            raise errors.InvalidArgs("give both ends of the range or neither")
        # A refusal comes back as InvalidArgs or Busy with the instrument's reason.
        if not self._call("FindResonance", "dd", (float(start or 0.0), float(end or 0.0)))[0]:
            why = self.get_find_result_values().get("lastRefusal", "")
            raise errors.Refused("Find resonance did not start: %s" % (why or "refused"))

    def abort_find(self):
        self._call("FindResonanceAbort")

    def get_find_result_values(self):
        return {name: value for name, (_signature, value) in self._call("GetFindResult")[0].items()}

    def get_find_result(self):
        """How the last "Find resonance" ended (FindResult)."""
        return FindResult(self.get_find_result_values())

    def find(self, start=None, end=None, timeout=600.0, on_progress=None):
        """Finds the cantilever's resonance (over start..end in Hz, for
        instance the nominal f0 +- 20 %, or the whole tuning range) and locks
        the loop on it; blocks until it has finished. Returns a FindResult
        (f0, q, amplitude, phase, reason); raises FindFailed, carrying it,
        when no lock was reached. `on_progress(done, total, remaining_s)` is
        called on this thread while waiting."""
        self._run_job("find", lambda: self.start_find(start, end), timeout, on_progress)
        result = self.get_find_result()
        if not result.locked:
            raise FindFailed(result)
        return result

    def get_sweep(self):
        """The last recorded sweep, in one call where the server offers it."""
        try:
            body = self._call("GetFreqSweep")
        except errors.UnknownMember:
            return self._get_sweep_by_sample()
        frequencies, amplitudes, phases, start, step, count, timestamp = body[:7]
        fit = {name: value for name, (_signature, value) in body[7].items()} if len(body) > 7 else {}
        return Sweep(frequencies[:count], amplitudes[:count], phases[:count], start, step, timestamp, fit)

    def _get_sweep_by_sample(self):
        count = int(self.get("FreqSweepSamples"))
        start = self.get("FreqSweepStartFrq")
        last = self.get("FreqSweepEndFrq")
        step = (last - start) / (count - 1) if count > 1 else 0.0

        def value(i, element):
            return self._call("GetFreqSweepReslutAt", "nn", (i, element))[0]

        amplitudes = [value(i, 0) for i in range(count)]
        phases = [math.degrees(value(i, 1)) for i in range(count)]
        return Sweep(start + step * np.arange(count), amplitudes, phases, start, step)

    # ---- recordings --------------------------------------------------------

    def start_recording(self, rate, seconds=0.0, file=""):
        """Starts the recorder at `rate` samples/s for `seconds` (0: until
        stopped) into the HDF5 `file` ("" : none). The server refuses a rate
        the link cannot sustain (InvalidArgs, with its reason)."""
        if not self._call("StartRecording", "dds", (float(rate), float(seconds), str(file)))[0]:
            raise errors.Refused("the recording did not start: %s" % self.recorder_status().get("message", ""))

    def stop_recording(self):
        self._call("StopRecording")

    def recorder_status(self):
        """The recorder's state, counts, file and message as a dict."""
        return {name: value for name, (_signature, value) in self._call("GetRecorderStatus")[0].items()}

    def recent_samples(self, count):
        """The newest `count` samples (at most 200000 per call) as a Recording."""
        shift, amplitude, phase, locked, state, first, rate = self._call("GetRecentSamples", "d", (float(count),))
        return Recording(shift, amplitude, phase, locked, state, first, rate, self.recorder_status())

    def record(self, seconds, rate, file="", timeout=None, on_progress=None):
        """Records for `seconds` at `rate` samples/s and returns the samples
        as numpy arrays with the recorder's metadata (a Recording); with
        `file`, the HDF5 file keeps them too (longer recordings than the
        live buffer holds are read from there). `on_progress(done, total,
        remaining_s)` is called while waiting."""
        self.start_recording(rate, seconds, file)
        total = int(round(seconds * rate))
        deadline = time.monotonic() + (timeout or seconds * 2 + 30.0)
        status = self.recorder_status()
        while status["state"] == "recording":
            if on_progress is not None:
                done = min(int(status["samples"]), total)
                on_progress(done, total, max(0.0, seconds - status["elapsed"]))
            if time.monotonic() > deadline:
                self.stop_recording()
                raise errors.Timeout("the recording did not end within its time")
            time.sleep(_POLL_S)
            status = self.recorder_status()
        if status["state"] == "failed":
            raise errors.TarvikError("the recording failed: %s" % status["message"])
        return self.recent_samples(min(int(status["samples"]), 200000))

    def noise_spectrum(self, seconds=10.0, rate=2000.0, segment=None, recording=None):
        """The frequency-noise density of the shift (Hz/sqrt(Hz)) by Welch's
        method: of `recording`, or of one recorded now for `seconds` at
        `rate`. Returns (frequencies, density, segments used)."""
        if recording is None:
            recording = self.record(seconds, rate)
        return noise_spectrum(recording.shift, recording.rate, segment)

    # ---- callbacks -----------------------------------------------------------

    def subscribe(self, on_progress=None, on_finished=None, on_changed=None):
        """Calls back from a thread of its own: on_progress(job, done, total,
        remaining_s), on_finished(JobResult), on_changed(dict of changed
        properties). Ends with close()."""
        if self._listener is not None:
            self._listener.stop()
        self._listener = _Listener(self._bus, self.has_signals(), on_progress, on_finished, on_changed)
        self._listener.start()
        return self._listener


class _Listener(threading.Thread):
    """Receives the server's signals on a connection of its own; polls the
    busy flag instead where the server sends no signals (no job name then,
    and no property changes)."""

    def __init__(self, bus, signals, on_progress, on_finished, on_changed):
        super().__init__(daemon=True, name="tarvik-signals")
        self._bus = bus
        self._signals = signals
        self._callbacks = (on_progress, on_finished, on_changed)
        self._stopping = threading.Event()
        self._ready = threading.Event()
        self.error = None

    def start(self):
        super().start()
        self._ready.wait(10.0)  # the matches are in place before the caller goes on

    def stop(self):
        self._stopping.set()
        if self.is_alive() and threading.current_thread() is not self:
            self.join(5.0)

    def run(self):
        if not self._signals:
            self._poll()
            return
        members = [("Progress", INTERFACE), ("Finished", INTERFACE),
                   ("PropertiesChanged", "org.freedesktop.DBus.Properties")]
        try:
            conn = open_dbus_connection(bus=self._bus)
        except (OSError, KeyError, ValueError) as error:
            self.error = errors.NotAvailable(str(error))
            self._ready.set()
            return
        try:
            queue = collections.deque()
            filters = [conn.filter(Tarvik._rule(m, i), queue=queue) for m, i in members]
            for m, i in members:
                conn.send_and_get_reply(message_bus.AddMatch(Tarvik._rule(m, i, SERVICE)), timeout=10.0)
            self._ready.set()
            while not self._stopping.is_set():
                try:
                    self._dispatch(conn.recv_until_filtered(queue, timeout=_POLL_S))
                except TimeoutError:
                    continue
                while queue:
                    self._dispatch(queue.popleft())
            for f in filters:
                f.close()
        except (OSError, EOFError) as error:
            self.error = errors.NotAvailable("the bus has gone: %s" % error)
        finally:
            self._ready.set()
            conn.close()

    def _poll(self):
        on_progress, on_finished, _ = self._callbacks
        box = Tarvik(bus=self._bus)
        try:
            box.open()
            was_busy = box.is_busy()
            self._ready.set()
            while not self._stopping.wait(_POLL_S):
                busy = box.is_busy()
                if busy and on_progress is not None:
                    total = box._expected_samples()
                    done = min(int(box.get("FreqSweepSamples")), total)
                    on_progress("", done, total, (total - done) * box.get("SearchStepTime"))
                if was_busy and not busy and on_finished is not None:
                    on_finished(JobResult("", FOUND, "finished (polled)"))
                was_busy = busy
        except errors.TarvikError as error:
            self.error = error
        finally:
            self._ready.set()
            box.close()

    def _dispatch(self, message):
        on_progress, on_finished, on_changed = self._callbacks
        member = message.header.fields.get(HeaderFields.member)
        if member == "Progress" and on_progress is not None:
            on_progress(*message.body[:4])
        elif member == "Finished" and on_finished is not None:
            on_finished(JobResult(*message.body[:3]))
        elif member == "PropertiesChanged" and on_changed is not None:
            interface, changed = message.body[:2]
            if interface == INTERFACE:
                on_changed({name: value for name, (_sig, value) in changed.items()})
