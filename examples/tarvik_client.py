#!/usr/bin/python3
"""Drive a running Tarvik plus over D-Bus: set the centre frequency, let the
instrument search the resonance, record a frequency sweep and save it.

The bus starts the program (tarvik-plus -Automation) if none runs, once an
ordinary start has registered it. Needs python3-dbus.

    examples/tarvik_client.py --centre 150000 --start 140000 --end 170000 \
        --step 100 --out sweep.csv
"""
import argparse
import os
import sys
import time

import dbus

SERVICE = "com.zelvorix.Tarvikplus"
PATH = "/com/zelvorix/Tarvikplus"
INTERFACE = "com.zelvorix.ITarvikplus"


def wait_while(props, name, limit_s):
    """Polls a BOOL property until it reads FALSE; False on time-out."""
    deadline = time.monotonic() + limit_s
    while props.Get(INTERFACE, name):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--centre", type=float, default=150000.0, help="centre frequency, Hz")
    parser.add_argument("--start", type=float, default=140000.0, help="search/sweep start, Hz")
    parser.add_argument("--end", type=float, default=170000.0, help="search/sweep end, Hz")
    parser.add_argument("--step", type=float, default=100.0, help="sweep step, Hz")
    parser.add_argument("--step-time", type=float, default=0.02, help="time per step, s")
    parser.add_argument("--out", default="sweep.csv", help="file for the sweep (f;amplitude;phase)")
    args = parser.parse_args()

    bus = dbus.SessionBus()
    tarvik = bus.get_object(SERVICE, PATH)
    instrument = dbus.Interface(tarvik, INTERFACE)
    props = dbus.Interface(tarvik, "org.freedesktop.DBus.Properties")

    instrument.Attach()  # the program cannot be closed while we hold it
    try:
        if not props.Get(INTERFACE, "InstrConnected"):
            print("The detector box does not answer.", file=sys.stderr)
            return 1

        props.Set(INTERFACE, "PLLCenterFrq", dbus.Double(args.centre))
        print("centre frequency: %.2f Hz" % props.Get(INTERFACE, "PLLCenterFrq"))

        # The range setters keep start < end: widen first, then narrow.
        props.Set(INTERFACE, "SearchEndFrq", dbus.Double(2.5e6))
        props.Set(INTERFACE, "SearchStartFrq", dbus.Double(args.start))
        props.Set(INTERFACE, "SearchEndFrq", dbus.Double(args.end))
        props.Set(INTERFACE, "SearchStepFrq", dbus.Double(args.step))
        props.Set(INTERFACE, "SearchStepTime", dbus.Double(args.step_time))

        if instrument.SearchCenterFrqStart():
            if not wait_while(props, "IsSearching", 120):
                instrument.SearchCenterFrqAbort()
            # Modes 1 and 2 finish with a short bisection after the sweep.
            time.sleep(1.0)
            print("resonance: %.2f Hz" % props.Get(INTERFACE, "PLLCenterFrq"))

        if not instrument.FreqSweepStart():
            print("The sweep was refused.", file=sys.stderr)
            return 1
        wait_while(props, "IsFreqSweepMeasuring", 600)
        samples = int(props.Get(INTERFACE, "FreqSweepSamples"))
        start = props.Get(INTERFACE, "FreqSweepStartFrq")
        peak = max(range(samples), key=lambda i: instrument.GetFreqSweepReslutAt(dbus.Int16(i), dbus.Int16(0)))
        print("%d samples; largest amplitude at %.2f Hz" % (samples, start + peak * args.step))

        out = os.path.abspath(args.out)
        if not instrument.FreqSweepSave(out):
            print("Cannot save the sweep to %s." % out, file=sys.stderr)
            return 1
        print("saved to %s" % out)
        return 0
    finally:
        instrument.Release()


if __name__ == "__main__":
    sys.exit(main())
