"""The `tarvik` command: status, search and sweep to a file, over the session bus."""

import argparse
import json
import math
import re
import sys

from . import errors
from .client import FOUND, Tarvik

_PREFIX = {"p": 1e-12, "n": 1e-9, "u": 1e-6, "\u00b5": 1e-6, "m": 1e-3, "k": 1e3, "M": 1e6, "G": 1e9}
_QUANTITY = re.compile(r"^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([pnu\u00b5mkMG]?)\s*(\w*)\s*$")


def quantity(unit):
    """An argparse type: "150k", "150 kHz", "20ms"; strict, finite."""

    def parse(text):
        match = _QUANTITY.match(text)
        if not match or match.group(3) not in ("", unit):
            raise argparse.ArgumentTypeError("%r is not a quantity in %s (e.g. 150k, 20ms)" % (text, unit))
        value = float(match.group(1)) * _PREFIX.get(match.group(2), 1.0)
        if not math.isfinite(value):
            raise argparse.ArgumentTypeError("%r is not a finite number" % text)
        return value

    return parse


class _Progress:
    """A bar on a terminal, one line per tenth otherwise."""

    def __init__(self, label, stream):
        self.label = label
        self.stream = stream
        self.tenth = -1
        self.shown = False

    def __call__(self, done, total, remaining):
        percent = 100 if total == 0 else min(100, 100 * done // total)
        if self.stream.isatty():
            bar = "#" * (percent * 30 // 100)
            self.stream.write("\r%s [%-30s] %3d %%  %d s left" % (self.label, bar, percent, round(remaining)))
            self.shown = True
        elif percent // 10 > self.tenth:
            self.tenth = percent // 10
            self.stream.write("%s: %d %% (%d/%d), %d s left\n" % (self.label, percent, done, total, round(remaining)))
        self.stream.flush()

    def end(self):
        if self.shown:
            self.stream.write("\n")


def _apply_range(box, args):
    if args.range:
        box.set_range(args.range[0], args.range[1], getattr(args, "step", None), args.step_time)
    else:
        if getattr(args, "step", None) is not None:
            box.set("SearchStepFrq", args.step)
        if args.step_time is not None:
            box.set("SearchStepTime", args.step_time)


def _status(box, args):
    status = box.status()
    if args.json:
        print(json.dumps(status))
    else:
        for name, value in status.items():
            print("%-16s %s" % (name, value))
    return 0


def _search(box, args):
    _apply_range(box, args)
    progress = _Progress("Search", sys.stderr)
    result = box.search(timeout=args.timeout, on_progress=progress)
    progress.end()
    centre = box.get("PLLCenterFrq")
    if args.json:
        print(json.dumps({"result": result.result, "reason": result.reason, "centerFrq": centre}))
    elif result.result == FOUND:
        print("Centre frequency found: %.2f Hz" % centre)
    else:
        print("No centre frequency: %s" % result.reason, file=sys.stderr)
    return 0 if result.result == FOUND else 1


def _sweep(box, args):
    _apply_range(box, args)
    progress = _Progress("Sweep", sys.stderr)
    sweep = box.sweep(timeout=args.timeout, on_progress=progress)
    progress.end()
    if not sweep.complete:
        # Cut short: the samples taken are kept, and the reason is said.
        print("The sweep was %s after %d samples." % (sweep.outcome, len(sweep)), file=sys.stderr)
        if len(sweep) == 0:
            return 1
    sweep.save(args.file)
    if args.json:
        print(json.dumps({"file": args.file, "samples": len(sweep), "peakFrq": sweep.peak_frequency(),
                          "outcome": sweep.outcome, "partial": not sweep.complete}))
    else:
        print("%d samples%s saved to %s; largest amplitude at %.2f Hz"
              % (len(sweep), "" if sweep.complete else " (partial)", args.file, sweep.peak_frequency()))
    return 0 if sweep.complete else 1


def main(argv=None):
    parser = argparse.ArgumentParser(prog="tarvik", description=__doc__)
    parser.add_argument("--bus", default="SESSION", help="D-Bus address (default: the session bus)")
    parser.add_argument("--json", action="store_true", help="the result as JSON on standard output")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("status", help="show the instrument's status")
    for name, help_text in (("search", "find the centre frequency"), ("sweep", "record a sweep and save it")):
        command = commands.add_parser(name, help=help_text)
        if name == "sweep":
            command.add_argument("file", help="file for frequency;amplitude;phase lines")
            command.add_argument("--step", type=quantity("Hz"), help="step (100, 1k)")
        command.add_argument("--range", nargs=2, type=quantity("Hz"), metavar=("START", "END"))
        command.add_argument("--step-time", type=quantity("s"), help="time per step (20ms)")
        command.add_argument("--timeout", type=float, help="seconds to wait at most")
    args = parser.parse_args(argv)

    run = {"status": _status, "search": _search, "sweep": _sweep}[args.command]
    try:
        with Tarvik(bus=args.bus) as box:
            try:
                return run(box, args)
            except KeyboardInterrupt:
                # Ctrl-C ends the job too, and the server puts its settings back.
                if args.command == "search":
                    box.abort_search()
                elif args.command == "sweep":
                    box.abort_sweep()
                return 130
    except errors.TarvikError as error:
        print("tarvik: %s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
