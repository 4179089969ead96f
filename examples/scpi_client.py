#!/usr/bin/python3
"""Drive Tarvik plus over SCPI with PyVISA, as any networked lab instrument:
let the instrument find the resonance, record a frequency sweep, read it as
one binary block and fit it.

Start the instrument with SCPI on (tarvik-plus --serve --scpi 5025), or
across the network through an SSH tunnel:

    ssh -L 5025:127.0.0.1:5025 labpc
    examples/scpi_client.py --start 140000 --end 170000 --step 100 --dwell 0.02

Needs python3-pyvisa, python3-pyvisa-py and python3-numpy.
"""
import argparse
import sys

import numpy as np
import pyvisa


def check(inst, what):
    """Raises with the instrument's own reason when a command was refused."""
    errors = []
    while True:
        error = inst.query("SYST:ERR?")
        if error.startswith("0,"):
            break
        errors.append(error)
    if errors:
        raise RuntimeError("%s: %s" % (what, "; ".join(errors)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--resource", default="TCPIP::127.0.0.1::5025::SOCKET", help="VISA resource")
    parser.add_argument("--start", type=float, default=140000.0, help="search/sweep start, Hz")
    parser.add_argument("--end", type=float, default=170000.0, help="search/sweep end, Hz")
    parser.add_argument("--step", type=float, default=100.0, help="sweep step, Hz")
    parser.add_argument("--dwell", type=float, default=0.02, help="time per step, s")
    parser.add_argument("--save", help="also save the sweep under this name in the instrument's save folder")
    args = parser.parse_args()

    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(args.resource, read_termination="\n", write_termination="\n", timeout=600000)
    try:
        print(inst.query("*IDN?"))
        inst.write("*CLS;SYST:LOCK")
        inst.write("FREQ:RANG %r,%r,%r;:SWE:DWEL %r" % (args.start, args.end, args.step, args.dwell))
        check(inst, "range")
        inst.write("SEAR")
        inst.query("*OPC?")  # answers when the search has ended
        check(inst, "search")
        print("centre frequency: %.3f Hz" % float(inst.query("FREQ:CENT?")))
        inst.write("SWE")
        inst.query("*OPC?")
        check(inst, "sweep")
        rows = inst.query_binary_values("SWE:DATA?", datatype="d", container=np.array).reshape(-1, 3)
        peak = rows[np.argmax(rows[:, 1])]
        print("%d samples; amplitude peaks at %.3f Hz (%.4g V)" % (len(rows), peak[0], peak[1]))
        fit = inst.query("FIT?").split(",")
        if fit[0] == "1":
            print("fit: f0 = %s Hz, Q = %s, reduced chi-square %s" % (fit[2], fit[3], fit[10]))
        else:
            print("no fit: %s" % fit[1])
        if args.save:
            inst.write('SWE:SAVE "%s"' % args.save)
            check(inst, "save")
            print("saved as %s in the instrument's save folder" % args.save)
        inst.write("SYST:LOCK:REL")
    finally:
        inst.close()
        rm.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
