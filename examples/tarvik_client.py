#!/usr/bin/python3
"""Drive Tarvik plus over D-Bus with the tarvik package: set the centre
frequency, let the instrument find the resonance, record a frequency sweep,
report where its amplitude peaks and save it.

The bus starts the headless server (tarvik-plus -Automation --serve) if none
runs, once a start has registered it. Needs the package from python/ (or
this source tree), python3-jeepney and python3-numpy.

    examples/tarvik_client.py --centre 150000 --start 140000 --end 170000 \\
        --step 100 --out sweep.csv
"""
import argparse
import os
import sys

try:
    import tarvik
except ImportError:  # run from the source tree without installing
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import tarvik


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bus", default="SESSION", help="D-Bus address (default: the session bus)")
    parser.add_argument("--centre", type=float, default=150000.0, help="centre frequency, Hz")
    parser.add_argument("--start", type=float, default=140000.0, help="search/sweep start, Hz")
    parser.add_argument("--end", type=float, default=170000.0, help="search/sweep end, Hz")
    parser.add_argument("--step", type=float, default=100.0, help="sweep step, Hz")
    parser.add_argument("--step-time", type=float, default=0.02, help="time per step, s")
    parser.add_argument("--out", default="sweep.csv", help="file for the sweep (f;amplitude;phase)")
    args = parser.parse_args()

    try:
        with tarvik.Tarvik(bus=args.bus) as box:  # the server stays while we hold it
            if not box.get("InstrConnected"):
                print("The detector box does not answer.", file=sys.stderr)
                return 1
            box.set("PLLCenterFrq", args.centre)
            print("centre frequency: %.2f Hz" % box.get("PLLCenterFrq"))

            box.set_range(args.start, args.end, step=args.step, step_time=args.step_time)
            if box.get("OperatingMode") != 3:
                result = box.search()
                if result.result == tarvik.client.FOUND:
                    print("resonance: %.2f Hz" % box.get("PLLCenterFrq"))
                else:
                    print("no resonance found (%s)" % result.reason)

            sweep = box.sweep()
            # The frequencies are those the box measured at, which may differ
            # from the requested step when the program had to widen it.
            if not sweep.complete:
                print("the sweep was %s; keeping the %d samples taken" % (sweep.outcome, len(sweep)))
                if len(sweep) == 0:
                    return 1
            print("%d samples; largest amplitude at %.2f Hz" % (len(sweep), sweep.peak_frequency()))
            sweep.save(args.out)
            print("saved to %s" % os.path.abspath(args.out))
            return 0 if sweep.complete else 1
    except tarvik.TarvikError as error:
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
