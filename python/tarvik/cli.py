"""The `tarvik` command: status, search and sweep to a file, over the session bus."""

import argparse
import json
import os
import stat
import sys

from . import __version__, errors
from .client import FOUND, Tarvik
from .units import read_quantity

# Exit statuses, as tarvik-plus gives them for its console jobs.
DONE = 0
FAILED = 1  # the job did not do its work: not found, aborted by the instrument, time limit, no server
REFUSED = 2  # an option or value the command or the instrument does not accept
INTERRUPTED = 130  # Ctrl-C


def quantity(unit, bare_scale=1.0):
    """An argparse type: "150k", "150 kHz", "20ms"; strict, finite. A plain
    number counts `bare_scale` units (1e-3 s: milliseconds, as tarvik-plus
    counts a plain step time)."""

    def parse(text):
        try:
            return read_quantity(text, unit, bare_scale)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None

    return parse


def refuse_output_path(path):
    """Why `path` cannot take the sweep file (a folder, a pipe, no right to
    write, no such folder); None when it can. Checked before the sweep runs."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        folder = os.path.dirname(path) or "."
        if not os.path.isdir(folder):
            return "the folder %s does not exist" % folder
        if not os.access(folder, os.W_OK | os.X_OK):
            return "no permission to write in %s" % folder
        return None
    except OSError as error:
        return error.strerror
    if stat.S_ISDIR(info.st_mode):
        return "it is a folder"
    if not stat.S_ISREG(info.st_mode):
        return "it is not a regular file (a pipe, socket or device)"
    if not os.access(path, os.W_OK):
        return "no permission to write it"
    return None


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
    # One change of the range; the instrument takes it whole or says why not.
    if args.range or args.step is not None:
        start, end = args.range or (box.get("SearchStartFrq"), box.get("SearchEndFrq"))
        box.set_range(start, end, args.step)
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
    try:
        result = box.search(timeout=args.timeout, on_progress=progress)
    finally:
        progress.end()
    centre = box.get("PLLCenterFrq")
    if args.json:
        print(json.dumps({"result": result.result, "reason": result.reason, "centerFrq": centre}))
    elif result.result == FOUND:
        print("Centre frequency found: %.2f Hz" % centre)
    else:
        print("No centre frequency: %s" % result.reason, file=sys.stderr)
    return DONE if result.result == FOUND else FAILED


def _sweep(box, args):
    _apply_range(box, args)
    progress = _Progress("Sweep", sys.stderr)
    try:
        sweep = box.sweep(timeout=args.timeout, on_progress=progress)
    finally:
        progress.end()
    if not sweep.complete:
        # Cut short: the samples taken are kept, and the reason is said.
        print("The sweep was %s after %d samples." % (sweep.outcome, len(sweep)), file=sys.stderr)
        if len(sweep) == 0:
            return FAILED
    sweep.save(args.file)
    if args.json:
        print(json.dumps({"file": args.file, "samples": len(sweep), "peakFrq": sweep.peak_frequency(),
                          "outcome": sweep.outcome, "partial": not sweep.complete, "fit": sweep.fit}))
    else:
        print("%d samples%s saved to %s; largest amplitude at %.2f Hz"
              % (len(sweep), "" if sweep.complete else " (partial)", args.file, sweep.peak_frequency()))
        if sweep.fit.get("valid"):
            print("Fit: f0 %.3f Hz, Q %.4g, phase offset %.2f deg" % (
                sweep.fit["resonanceFrq"], sweep.fit["quality"], sweep.fit["phaseOffset"]))
    return DONE if sweep.complete else FAILED


def _failed(error):
    """The exit status for an error, after saying it (and what was measured)."""
    print("tarvik: %s: %s" % (type(error).__name__, error), file=sys.stderr)
    if error.partial is not None and len(error.partial) > 0:
        print("tarvik: %d samples were measured before the end; not saved" % len(error.partial),
              file=sys.stderr)
    if isinstance(error, (errors.InvalidArgs, errors.Busy, errors.ReadOnly, errors.UnknownMember)):
        return REFUSED
    return FAILED


def main(argv=None):
    # Option names are exact: "--step" never stands for "--step-time".
    parser = argparse.ArgumentParser(prog="tarvik", description=__doc__, allow_abbrev=False)
    parser.add_argument("--version", action="version", version="tarvik " + __version__)
    parser.add_argument("--bus", default="SESSION", help="D-Bus address (default: the session bus)")
    parser.add_argument("--json", action="store_true", help="the result as JSON on standard output")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("status", help="show the instrument's status", allow_abbrev=False)
    for name, help_text in (("search", "find the centre frequency"), ("sweep", "record a sweep and save it")):
        command = commands.add_parser(name, help=help_text, allow_abbrev=False)
        if name == "sweep":
            command.add_argument("file", help="file for frequency;amplitude;phase lines")
        command.add_argument("--range", nargs=2, type=quantity("Hz"), metavar=("START", "END"))
        command.add_argument("--step", type=quantity("Hz"), help="step (100, 1k)")
        command.add_argument("--step-time", type=quantity("s", bare_scale=1e-3),
                             help="time per step: 20ms, 0.02s, or 20 for milliseconds")
        command.add_argument("--timeout", type=float, help="seconds to wait at most (the job is then aborted)")
    args = parser.parse_args(argv)

    if args.command == "sweep":
        refusal = refuse_output_path(args.file)
        if refusal:
            print("tarvik: cannot write %s: %s" % (args.file, refusal), file=sys.stderr)
            return REFUSED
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
                return INTERRUPTED
    except errors.TarvikError as error:
        return _failed(error)


if __name__ == "__main__":
    sys.exit(main())
