#!/usr/bin/env python3
"""qelva.exe under Wine, as a technician's script on Windows uses it: each of
the three device types is identified, read, written and given a
configuration file, through a COM port. The devices are `qelva sim` of the
Linux build, each serving a capture on a pseudo-terminal that Wine's
registry maps to a COM port (HKLM\\Software\\Wine\\Ports).

What Wine on a pseudo-terminal cannot show, and where it is covered instead:
- the modem lines: EscapeCommFunction fails there (ERROR_NOT_SUPPORTED), so
  the port sets DTR and RTS through the DCB, the way it also takes on a
  driver without the escape functions; the escape path runs only on Windows;
- the configuration manager's product text and USB ids: Wine lists no COM
  port as a device, so `ports` lists nothing here; the instance-id reading
  is unit-tested (windows_ids_test.cpp), the calls themselves run only on
  Windows;
- Ctrl-C during a block commit: a console event reaches the whole console,
  so the handler is unit-tested (signal_hold_windows_test.cpp).

Run: windows_program_test.py --qelva-exe build/windows/bin/qelva.exe
       --sim build/bin/qelva --wine cmake/windows/wine.sh --prefix build/windows/wine --source .
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ARGS = None
# One COM port per simulated device; the mapping is read when Wine starts.
DEVICES = {
    # capture, device, its variant, a change of its configuration file, the
    # backups its apply makes (the Modbus device's write of config records
    # itself in its info block, which is backed up first)
    "COM5": ("ve3114.txt", "ve3114", None, {"config": {"tagText": "FT-1"}}, 1),
    "COM6": ("ra9202-1ch.txt", "ra9202", "ZUREZI-RIZ-ERI", {"config": {"tagCh1": "FT-8"}}, 1),
    "COM7": ("rozoviz-password.txt", "rozOviz", None, {"config": {"dampingFactor": 7}}, 2),
}


def wine_env():
    return dict(os.environ, WINEPREFIX=str(ARGS.prefix), WINEDEBUG="-all")


def qelva_exe(*args, timeout=300):
    return subprocess.run([str(ARGS.wine), str(ARGS.prefix), str(ARGS.qelva_exe), *map(str, args)],
                          capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL)


def map_com_ports(ports: dict):
    for com, path in ports.items():
        subprocess.run(["wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", com, "/t", "REG_SZ",
                        "/d", path, "/f"], env=wine_env(), check=True, capture_output=True, timeout=120)
    # The mapping is read by a new Wine server only.
    subprocess.run(["wineserver", "-k"], env=wine_env(), capture_output=True, timeout=60)
    subprocess.run(["wineserver", "-w"], env=wine_env(), capture_output=True, timeout=60)


class Sim:
    """`qelva sim CAPTURE` of the Linux build in the background."""

    def __init__(self, capture: Path, env: dict):
        self.proc = subprocess.Popen([str(ARGS.sim), "sim", str(capture)], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        self.path = self.proc.stdout.readline().strip()
        if not self.path:
            self.proc.kill()
            raise AssertionError("qelva sim printed no path: " + self.proc.stderr.read())

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()


class WindowsProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="qelva-windows-"))
        runtime = cls.dir / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime))
        cls.sims = {}
        try:
            for com, (capture, *_rest) in DEVICES.items():
                cls.sims[com] = Sim(ARGS.source / "docs" / "captures" / capture, env)
            version = qelva_exe("--version")  # makes the Wine prefix on a first run
            assert version.returncode == 0, version.stderr
            map_com_ports({com: sim.path for com, sim in cls.sims.items()})
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=wine_env(), capture_output=True, timeout=60)
        for sim in cls.sims.values():
            sim.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_the_program_is_a_windows_x86_64_console_program(self):
        described = subprocess.run(["file", "-b", str(ARGS.qelva_exe)], capture_output=True, text=True).stdout
        self.assertTrue(described.startswith("PE32+ executable (console) x86-64"), described)

    def test_ports_succeeds_where_the_configuration_manager_lists_no_com_port(self):
        ports = qelva_exe("ports", "--json")
        self.assertEqual(ports.returncode, 0, ports.stderr)
        self.assertIsInstance(json.loads(ports.stdout), list)

    def test_each_device_is_identified_and_read_through_its_com_port(self):
        for com, (_capture, device, *_rest) in DEVICES.items():
            with self.subTest(device=device):
                trace = self.dir / f"trace-{device}.log"
                identified = qelva_exe("identify", "--port", com, "--trace", trace, "--json")
                self.assertEqual(identified.returncode, 0, identified.stderr)
                self.assertEqual(json.loads(identified.stdout)["device"], device)
                self.assertIn(" TX ", trace.read_text())
                read = qelva_exe("read", "--port", com, "--device", device, "--json")
                self.assertEqual(read.returncode, 0, read.stderr)
                self.assertEqual(json.loads(read.stdout)["device"], device)

    def test_a_missing_port_and_a_name_that_is_no_port_are_told_apart(self):
        missing = qelva_exe("identify", "--port", "COM42")
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("COM42: no such port", missing.stderr)
        not_a_port = qelva_exe("identify", "--port", "/dev/ttyUSB0")
        self.assertNotEqual(not_a_port.returncode, 0)
        self.assertIn("not a serial port", not_a_port.stderr)

    def test_a_write_keeps_its_backup_which_is_never_replaced(self):
        common = ["--port", "COM6", "--device", "ra9202", "--block", "config", "--set", "backlight=2"]
        backup = self.dir / "before.bin"
        written = qelva_exe("write", *common, "--backup", backup, "--yes")
        self.assertEqual(written.returncode, 0, written.stderr)
        summary = json.loads(written.stdout.splitlines()[-1])
        self.assertEqual((summary["result"], summary["port"], summary["backups"]), ("written", "COM6", [str(backup)]))
        self.assertEqual(len(backup.read_bytes()), 64)
        again = qelva_exe("write", *common, "--backup", backup, "--yes")
        self.assertEqual(again.returncode, 1)
        self.assertIn("exists: not overwriting it", again.stderr)
        read = json.loads(qelva_exe("read", "--port", "COM6", "--device", "ra9202", "--json").stdout)
        self.assertEqual(read["blocks"]["config"]["fields"]["backlight"], 2)

    def test_a_changed_configuration_file_is_applied_to_each_device_and_diff_agrees(self):
        for com, (_capture, device, variant, changes, backup_count) in DEVICES.items():
            with self.subTest(device=device):
                made = qelva_exe("factory-config", device, *([variant] if variant else []))
                self.assertEqual(made.returncode, 0, made.stderr)
                doc = json.loads(made.stdout)
                for block, fields in changes.items():
                    doc["blocks"][block]["fields"].update(fields)
                config = self.dir / f"{device}.json"
                config.write_text(json.dumps(doc, indent=2))
                backups = self.dir / f"backups-{device}"
                backups.mkdir()
                applied = qelva_exe("apply", config, "--port", com, "--backup-dir", backups, "--yes")
                self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
                summary = json.loads(applied.stdout.splitlines()[-1])
                self.assertEqual(summary["result"], "written")
                self.assertEqual(len(list(backups.iterdir())), backup_count)
                read = json.loads(qelva_exe("read", "--port", com, "--device", device, "--json").stdout)
                for block, fields in changes.items():
                    for field, value in fields.items():
                        self.assertEqual(read["blocks"][block]["fields"][field], value, field)
                same = qelva_exe("diff", config, "--port", com)
                self.assertEqual(same.returncode, 0, same.stdout + same.stderr)
                self.assertTrue(same.stdout.startswith("no differences"), same.stdout)

    def test_sim_says_it_needs_the_linux_program(self):
        served = qelva_exe("sim", ARGS.source / "docs" / "captures" / "ve3114.txt")
        self.assertNotEqual(served.returncode, 0)
        self.assertIn("pseudo-terminal", served.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--qelva-exe", type=Path, required=True)
    parser.add_argument("--sim", type=Path, required=True, help="the Linux qelva that serves the simulators")
    parser.add_argument("--wine", type=Path, required=True)
    parser.add_argument("--prefix", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("qelva_exe", "sim", "wine", "prefix", "source"):
        setattr(ARGS, name, getattr(ARGS, name).resolve())
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
