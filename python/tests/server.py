"""A headless Tarvik plus on the simulated box, on a private session bus
that ends with it. Waits are bounded and follow the bus's own signals."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from jeepney import DBusAddress, MatchRule, new_method_call
from jeepney.bus_messages import message_bus
from jeepney.io.blocking import open_dbus_connection

from tarvik.client import SERVICE

LIMIT_S = 30.0
HERE = os.path.dirname(os.path.abspath(__file__))


def program():
    path = os.environ.get("TARVIK_PROGRAM") or os.path.join(HERE, "..", "..", "build", "app", "tarvik-plus")
    if not os.path.exists(path):
        raise RuntimeError("tarvik-plus is not built (%s); set TARVIK_PROGRAM" % path)
    return os.path.abspath(path)


class PrivateBus:
    """dbus-daemon of the session kind in a folder of its own."""

    def __init__(self, home):
        services = os.path.join(home, "data", "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        config = os.path.join(home, "bus.conf")
        with open(config, "w") as out:
            out.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                      ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                      "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
                      "<servicedir>%s</servicedir><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy></busconfig>\n" % (home, services))
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(LIMIT_S)
        self.process.stdout.close()

    def wait_for_owner(self, owned=True, limit_s=LIMIT_S):
        """Whether the service's name reached the state within the limit."""
        conn = open_dbus_connection(bus=self.address)
        try:
            rule = MatchRule(type="signal", sender="org.freedesktop.DBus", interface="org.freedesktop.DBus",
                             member="NameOwnerChanged")
            rule.add_arg_condition(0, SERVICE)
            with conn.filter(rule, bufsize=10) as changes:
                conn.send_and_get_reply(message_bus.AddMatch(rule), timeout=LIMIT_S)
                deadline = time.monotonic() + limit_s
                daemon = DBusAddress("/org/freedesktop/DBus", bus_name="org.freedesktop.DBus",
                                     interface="org.freedesktop.DBus")
                while True:
                    has = conn.send_and_get_reply(new_method_call(daemon, "NameHasOwner", "s", (SERVICE,)),
                                                  timeout=LIMIT_S).body[0]
                    if bool(has) == owned:
                        return True
                    left = deadline - time.monotonic()
                    if left <= 0:
                        return False
                    try:
                        conn.recv_until_filtered(changes, timeout=left)
                    except TimeoutError:
                        return False
        finally:
            conn.close()


class Server:
    """The program with `args` on a bus of its own, stores in a scratch folder."""

    def __init__(self, *args, sim="f0=150000,q=300", user_ini=None):
        self.home = tempfile.mkdtemp(prefix="tarvik-py-")
        machine = os.path.join(self.home, "machine", "Zelvorix")
        os.makedirs(machine)
        with open(os.path.join(machine, "tarvik-plus.ini"), "w") as out:
            out.write("[Calibration]\nRefFrq=24000000.0\n")
        if user_ini is not None:  # text of the user's settings; {home} names the scratch folder
            user = os.path.join(self.home, "user", "Zelvorix")
            os.makedirs(user)
            with open(os.path.join(user, "tarvik-plus.ini"), "w") as out:
                out.write(user_ini.format(home=self.home))
        self.bus = PrivateBus(self.home)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update({
            "XDG_CONFIG_HOME": os.path.join(self.home, "user"),
            "XDG_CONFIG_DIRS": os.path.join(self.home, "machine"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            "TARVIK_PORT_BACKEND": "simulator",
            "TARVIK_SIM": sim,
        })
        self.process = subprocess.Popen([program(), *args], env=self.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        if not self.bus.wait_for_owner(True):
            self.close()
            raise RuntimeError("the server did not take its name: %s" % self.process.stderr.read())

    @property
    def address(self):
        return self.bus.address

    def wait(self, limit_s=LIMIT_S):
        """The exit status (TimeoutExpired if it does not end)."""
        return self.process.wait(limit_s)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(LIMIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(LIMIT_S)
        self.process.stdout.close()
        self.process.stderr.close()
        self.bus.stop()
        shutil.rmtree(self.home, ignore_errors=True)
