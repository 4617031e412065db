#!/usr/bin/env python3
"""The qelva program end to end, as scripts use it: identify and read against
`qelva sim` on a pseudo-terminal, a silent terminal, Debian's mbpoll against
the simulator, configuration files applied and compared, and bad usage.

Run: program_test.py --qelva build/bin/qelva --source . [--desktop build/bin/qelva-desktop] [unittest options]
"""
import argparse
import json
import os
import pty
import re
import shutil
import signal
import select
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest
from pathlib import Path

QELVA = ""
DESKTOP = ""  # qelva-desktop, where the build has it
SOURCE = Path(".")


def crc16(data: bytes) -> int:
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def modbus_frame(body: bytes) -> bytes:
    c = crc16(body)
    return body + bytes([c & 0xFF, c >> 8])


def hex_text(data: bytes) -> str:
    return " ".join(f"{b:02X}" for b in data)


def ascii_registers(text: str, count: int) -> list:
    raw = text.encode("ascii").ljust(count * 2, b"\0")
    return [raw[i] << 8 | raw[i + 1] for i in range(0, count * 2, 2)]


# The identity registers 1299..1336 of the Modbus device: model text (16),
# serial number (6), three passwords (4 each), software and hardware
# revisions (2 each).
IDENTITY = (ascii_registers("ROVORU-ZO-ZI-ZU-RE", 16) + ascii_registers("A12345", 6)
            + ascii_registers("1111", 4) + ascii_registers("2222", 4) + ascii_registers("3333", 4)
            + ascii_registers("v1", 2) + ascii_registers("h2", 2))
assert len(IDENTITY) == 38


def identity_registers(capture: str) -> list:
    """The 38 identity registers a capture recorded (the answer to the read of 1299..1336)."""
    request = hex_text(modbus_frame(bytes([1, 3, 1299 >> 8, 1299 & 0xFF, 0, 38])))
    lines = capture.splitlines()
    for i, line in enumerate(lines):
        if line.rstrip().endswith("TX " + request):
            answer = bytes.fromhex(lines[i + 1].split(" RX ")[1].split("[")[0])
            return [answer[3 + 2 * k] << 8 | answer[4 + 2 * k] for k in range(38)]
    raise AssertionError("the capture has no read of the identity registers")


def read_exchange(function: int, start: int, values: list) -> str:
    request = modbus_frame(bytes([1, function, start >> 8, start & 0xFF, 0, len(values)]))
    payload = b"".join(v.to_bytes(2, "big") for v in values)
    answer = modbus_frame(bytes([1, function, len(payload)]) + payload)
    return f"10:00:00.000 TX {hex_text(request)}\n10:00:00.050 RX {hex_text(answer)} [{len(answer)} B]\n"


def modbus_capture() -> str:
    """A conversation with the Modbus device: every block it declares."""
    return ("made by the command-line program's tests\n"
            + read_exchange(3, 1299, IDENTITY)
            + read_exchange(3, 0, [0] * 26)
            + read_exchange(3, 99, [0] * 55)
            + read_exchange(4, 0, [0, 0, 0, 2150, 0, 12000, 2310, 0]))


def run(*args, env=None, timeout=120):
    return subprocess.run([QELVA, *args], capture_output=True, text=True, env=env, timeout=timeout)


class Sim:
    """`qelva sim CAPTURE` in the background, registered in a private adapter directory."""

    def __init__(self, capture: Path, env: dict, pace=False, late_ms=0, args=()):
        options = (["--pace"] if pace else []) + (["--late-ms", str(late_ms)] if late_ms else []) + list(args)
        self.proc = subprocess.Popen([QELVA, "sim", str(capture)] + options,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.path = self.proc.stdout.readline().strip()
        if not self.path:
            self.proc.kill()
            raise AssertionError("qelva sim printed no path: " + self.proc.stderr.read())

    def stop(self) -> int:
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=10)
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()


class Relay:
    """A serial line the test watches, between the program and a simulator:
    every byte passes on, but the program's first request (as `act(0)`) and
    each PR write telegram it sends (as `act(n)`, counted from 1) are shown to
    `act` when they have arrived, before the device gets them; act returns
    False to lose the request on the line."""

    def __init__(self, sim_path: str, act):
        self.act = act
        self.master, self.keeper = os.openpty()
        tty.setraw(self.keeper)  # the settings the program finds, and puts back when it closes
        self.path = os.ttyname(self.keeper)
        self.device = os.open(sim_path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.device)
        self.requests = 0
        self.writes = 0
        self.stopping = False
        self.thread = threading.Thread(target=self._pass_on, daemon=True)
        self.thread.start()

    def _pass_on(self):
        pending = b""
        while not self.stopping:
            ready, _, _ = select.select([self.master, self.device], [], [], 0.05)
            if self.device in ready:
                os.write(self.master, os.read(self.device, 4096))
            if self.master not in ready:
                continue
            try:
                pending += os.read(self.master, 4096)
            except OSError:  # no one has the line open just now
                time.sleep(0.01)
                continue
            # A write telegram: 01 81, location and address, data length, data, CRC.
            if pending[:1] == b"\x01" and (len(pending) < 2 or pending[1] == 0x81):
                if len(pending) < 7 or len(pending) < 9 + (pending[5] << 8 | pending[6]):
                    continue
                self.writes += 1
                shown = self.writes
            else:
                shown = None if self.requests else 0
            self.requests += 1
            if shown is not None and not self.act(shown):
                pending = b""
                continue
            os.write(self.device, pending)
            pending = b""

    def close(self):
        if self.stopping:
            return
        self.stopping = True
        self.thread.join(timeout=5)
        for fd in (self.master, self.keeper, self.device):
            os.close(fd)


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="qelva-cli-"))
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime))
        self.capture = self.dir / "modbus.txt"
        self.capture.write_text(modbus_capture())

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def sim(self, capture=None, pace=False, late_ms=0, args=()) -> Sim:
        sim = Sim(capture or self.capture, self.env, pace, late_ms, args)
        self.addCleanup(lambda: sim.proc.poll() is None and sim.stop())
        return sim

    def test_sim_is_listed_as_an_adapter_while_it_serves_and_stops_cleanly(self):
        sim = self.sim()
        ports = run("ports", "--json", env=self.env)
        self.assertEqual(ports.returncode, 0, ports.stderr)
        listed = [p for p in json.loads(ports.stdout) if p["name"] == sim.path]
        self.assertEqual(len(listed), 1, ports.stdout)
        self.assertTrue(listed[0]["upl410"])
        self.assertEqual(sim.stop(), 0)
        after = json.loads(run("ports", "--json", env=self.env).stdout)
        self.assertNotIn(sim.path, [p["name"] for p in after])
        self.assertEqual(list((self.dir / "runtime" / "qelva" / "adapters").glob("*.json")), [])

    def test_identify_and_read_against_the_simulated_modbus_device(self):
        sim = self.sim()
        trace = self.dir / "trace.log"
        identified = run("identify", "--port", sim.path, "--device", "rozOviz", "--trace", str(trace), "--json",
                         env=self.env)
        self.assertEqual(identified.returncode, 0, identified.stderr)
        self.assertEqual(identified.stdout, '{"device":"rozOviz","name":"ROVORU-ZO-ZI-ZU-RE"}\n')
        self.assertRegex(trace.read_text(), r"TX 01 03 05 13 00 26 ")
        self.assertEqual(trace.stat().st_mode & 0o777, 0o600)

        read = run("read", "--port", sim.path, "--json", env=self.env)
        self.assertEqual(read.returncode, 0, read.stderr)
        self.assertEqual(read.stdout.count("\n"), 1)
        doc = json.loads(read.stdout)
        self.assertEqual(doc["device"], "rozOviz")
        self.assertEqual(doc["blocks"]["identity"]["fields"]["serialNumber"], "A12345")
        self.assertEqual(doc["blocks"]["identity"]["fields"]["configurationPassword"], "***")
        self.assertNotIn("raw", doc["blocks"]["identity"])

        secrets = json.loads(run("read", "--port", sim.path, "--device", "rozOviz", "--secrets", "--json",
                                  env=self.env).stdout)
        self.assertEqual(secrets["blocks"]["identity"]["fields"]["configurationPassword"], "1111")
        self.assertIn("raw", secrets["blocks"]["identity"])

    def test_steps_file_lists_each_step_with_what_it_asked_of_the_line_then_the_flows_end(self):
        sim = self.sim()
        steps = self.dir / "steps.jsonl"
        result = run("identify", "--port", sim.path, "--device", "rozOviz", "--steps", str(steps), env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        records = [json.loads(line) for line in steps.read_text().splitlines()]
        for record in records:
            self.assertGreaterEqual(record.pop("ms"), 0)
        self.assertEqual(records, [
            {"do": "open", "baud": 9600},
            {"do": "sleep", "sleepMs": 300},
            {"do": "discard"},
            {"do": "transact", "timeoutMs": 1000, "requestBytes": 8, "answerBytes": 81, "expectedBytes": 81},
            {"do": "sleep", "sleepMs": 100},
            {"done": True},
        ])

    def test_pace_delays_each_answer_by_its_time_on_the_wire_at_the_opened_rate(self):
        def answer_ms(sim):
            trace = self.dir / "paced.log"
            result = run("identify", "--port", sim.path, "--device", "rozOviz", "--trace", str(trace), env=self.env)
            self.assertEqual(result.returncode, 0, result.stderr)
            stamps = re.findall(r"^(\d\d):(\d\d):(\d\d)\.(\d{3}) (TX|RX) ", trace.read_text(), re.M)
            ms = [((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(f) for h, m, s, f, _ in stamps]
            self.assertEqual([kind for *_, kind in stamps][:2], ["TX", "RX"])
            return ms[1] - ms[0]

        # The identification request is 8 bytes and its answer 81; at 9600
        # baud both take 92.7 ms on the wire.
        self.assertGreaterEqual(answer_ms(self.sim(pace=True)), 92)
        self.assertLess(answer_ms(self.sim()), 84)

    def test_a_line_that_answers_after_the_time_out_still_connects_and_reads(self):
        # Each request's first answer comes 350 ms after it, 50 ms past the
        # time-out, and the retry's answer right behind it: the link must
        # wait the late answer out, or the retry collects both.
        sim = self.sim(SOURCE / "docs" / "captures" / "ve3114.txt", late_ms=350)
        trace = self.dir / "late.log"
        read = run("read", "--port", sim.path, "--trace", str(trace), "--json", env=self.env)
        self.assertEqual(read.returncode, 0, read.stderr + trace.read_text())
        self.assertEqual(json.loads(read.stdout)["device"], "ve3114")
        self.assertRegex(trace.read_text(), r"RX\s+\[0 B\]")  # the time-outs were met

    def test_live_reads_the_configuration_then_prints_one_row_per_reading(self):
        sim = self.sim()
        live = run("live", "--port", sim.path, "--device", "rozOviz", "--count", "2", "--interval-ms", "10",
                   "--csv", env=self.env)
        self.assertEqual(live.returncode, 0, live.stderr)
        lines = live.stdout.splitlines()
        self.assertEqual(len(lines), 3, live.stdout)
        # As the page saves them: labels and units in the chosen language, display units.
        self.assertTrue(lines[0].startswith("Time (UTC),"), lines[0])
        self.assertIn("Output value (mA)", lines[0].split(","))
        # with the field's decimals: the output value is kept in thousandths
        self.assertEqual(lines[1].split(",")[lines[0].split(",").index("Output value (mA)")], "12.000")
        for row in lines[1:]:
            self.assertRegex(row, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,")
            self.assertEqual(len(row.split(",")), len(lines[0].split(",")))

        as_json = run("live", "--port", sim.path, "--device", "rozOviz", "--count", "1", "--interval-ms", "0",
                      "--json", env=self.env)
        self.assertEqual(as_json.returncode, 0, as_json.stderr)
        self.assertEqual(list(json.loads(as_json.stdout)["blocks"]), ["process"])
        self.assertEqual(json.loads(as_json.stdout)["shown"]["process.outputValue"], "12.000 mA")
        german = run("live", "--port", sim.path, "--device", "rozOviz", "--count", "1", "--interval-ms", "0",
                     "--lang", "de", "--json", env=self.env)
        self.assertEqual(json.loads(german.stdout)["shown"]["process.outputValue"], "12,000 mA")

    def test_a_live_run_hands_its_trace_and_steps_on_reading_by_reading_and_loses_none(self):
        """A live run writes each reading's exchanges to the end of the trace
        and the steps file instead of keeping them all: the files still hold
        the configuration's read and every reading, each once."""
        sim = self.sim()
        alone = self.dir / "read.log"
        self.assertEqual(run("read", "--port", sim.path, "--device", "rozOviz", "--trace", str(alone),
                             env=self.env).returncode, 0)
        read_tx = re.findall(r"^\S+ TX .*$", alone.read_text(), re.M)

        trace, steps = self.dir / "live.log", self.dir / "live.jsonl"
        live = run("live", "--port", sim.path, "--device", "rozOviz", "--count", "3", "--interval-ms", "0",
                   "--trace", str(trace), "--steps", str(steps), env=self.env)
        self.assertEqual(live.returncode, 0, live.stderr)
        tx = re.findall(r"^\S+ TX .*$", trace.read_text(), re.M)
        readings = 4  # the warm-up and three shown
        live_tx = [line.split(" ", 1)[1] for line in tx[len(read_tx):]]
        self.assertEqual([line.split(" ", 1)[1] for line in tx[:len(read_tx)]],
                         [line.split(" ", 1)[1] for line in read_tx])
        self.assertEqual(len(live_tx), readings, trace.read_text())
        self.assertEqual(len(set(live_tx)), 1, live_tx)  # the same request each time, none repeated or lost
        self.assertEqual(trace.stat().st_mode & 0o777, 0o600)

        records = [json.loads(line) for line in steps.read_text().splitlines()]
        self.assertEqual([r.get("done", False) for r in records].count(True), 1 + readings)
        transacts_per_reading = [0]
        for r in records:
            if r.get("done"):
                transacts_per_reading.append(0)
            elif r["do"] == "transact":
                transacts_per_reading[-1] += 1
        self.assertEqual(transacts_per_reading[1:readings + 1], [1] * readings)

    def test_every_flow_case_of_the_engine_gives_its_recorded_result_through_the_program(self):
        """The engine's table of flow cases (capture, flow, device, expected
        outcome), run with identify, read and live against `qelva sim` serving
        the capture, or against a silent terminal."""
        table = json.loads((SOURCE / "engine" / "flows" / "tests" / "cases.json").read_text())
        captures = SOURCE / table["captures"]
        by_capture = {}
        for case in table["cases"]:
            by_capture.setdefault(case["capture"], []).append(case)
        self.assertGreaterEqual(len(by_capture), 2)
        for capture, cases in by_capture.items():
            if capture is None:
                master, slave = pty.openpty()
                tty.setraw(slave)
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)
                port = os.ttyname(slave)
            else:
                port = self.sim(captures / capture).path
            for case in cases:
                # A live read without a device names none; the program's live
                # command always identifies first, so only cases with a capture
                # say what its readings are.
                if case["flow"] == "readLive" and capture is None:
                    continue
                with self.subTest(case=case["name"]):
                    args = {"identify": ["identify"], "read": ["read"],
                            "readLive": ["live", "--count", "1", "--interval-ms", "0"]}[case["flow"]]
                    args += ["--port", port, "--json"]
                    if case["device"] is not None:
                        args += ["--device", case["device"]]
                    if case["withSecrets"]:
                        args.append("--secrets")
                    result = run(*args, env=self.env)
                    expected = case["expected"]
                    if "ok" in expected:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertEqual(result.stdout.count("\n"), 1, result.stdout)
                        printed = json.loads(result.stdout)
                        if case["flow"] == "readLive":
                            # the live line adds what a person reads beside the engine's result
                            self.assertIsInstance(printed.pop("shown"), dict)
                        self.assertEqual(printed, expected["ok"])
                    elif "refused" in expected:
                        # the engine's refusal, with the names it was probably meant to be
                        self.assertEqual(result.returncode, 1, result.stderr)
                        self.assertRegex(result.stderr,
                                         rf"^qelva: {re.escape(expected['refused'])}(; did you mean '[^']+'\?)?\n$")
                    else:
                        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                        self.assertEqual(result.stdout, "")
                        self.assertEqual(result.stderr, f"{expected['code']}: {expected['error']}\n")

    def test_plan_and_write_a_pr_device_with_a_backup(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-1ch.txt").path
        common = ["--port", port, "--device", "ra9202", "--block", "config", "--set", "backlight=2"]
        planned = run("plan", *common, "--json", env=self.env)
        self.assertEqual(planned.returncode, 0, planned.stderr)
        plan = json.loads(planned.stdout)
        self.assertEqual(plan["changes"], [{"field": "backlight", "new": 2, "old": 7}])
        self.assertEqual(plan["backupName"], "ra9202_config_loc3-0x80.bin")

        unsaid = run("write", *common, env=self.env)
        self.assertEqual(unsaid.returncode, 1)
        self.assertIn("write needs --backup FILE or --no-backup", unsaid.stderr)

        backup = self.dir / "before.bin"
        unasked = subprocess.run([QELVA, "write", *common, "--backup", str(backup)], capture_output=True, text=True,
                                 env=self.env, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(unasked.returncode, 4, "not confirmed has a status of its own")
        self.assertIn("nothing written", unasked.stderr)
        self.assertFalse(backup.exists())

        written = run("write", *common, "--backup", str(backup), "--yes", env=self.env)
        self.assertEqual(written.returncode, 0, written.stderr)
        self.assertRegex(written.stdout, r"backlight +7 +2\n")
        summary = json.loads(written.stdout.splitlines()[-1])
        self.assertEqual((summary["result"], summary["status"], summary["steps"][0]["outcome"]), ("written", 0, "written"))
        self.assertEqual(summary["backups"], [str(backup)])
        self.assertEqual(len(backup.read_bytes()), 64)

        again = run("write", *common, "--backup", str(backup), "--yes", env=self.env)
        self.assertEqual(again.returncode, 1)
        self.assertIn("exists: not overwriting it", again.stderr)
        read = json.loads(run("read", "--port", port, "--device", "ra9202", "--json", env=self.env).stdout)
        self.assertEqual(read["blocks"]["config"]["fields"]["backlight"], 2)

    def test_a_request_the_device_could_never_take_is_bad_usage_found_before_the_port_is_opened(self):
        missing = str(self.dir / "ttyUSB9")
        common = ["--port", missing, "--device", "ve3114", "--block", "config"]
        cases = [
            (["--set", "Tag=A"], "qelva: unknown field 'Tag'\n"),
            (["--raw", "--set", "contrast=10"], "qelva: contrast: 10 outside 0..=9\n"),
            (["--raw", "--set", "tagText=" + "X" * 40], "qelva: tagText: "),
            (["--set", "password=1234"], "qelva: field 'password' is secret and cannot be set\n"),
            (["--block", "nosuch", "--set", "contrast=1"], "qelva: unknown block 'nosuch'\n"),
        ]
        for command, options in (("plan", []), ("write", ["--no-backup", "--yes"])):
            for args, message in cases:
                with self.subTest(command=command, args=args):
                    result = run(command, *common, *args, *options, env=self.env)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(message), result.stderr)
        # A request that could be taken goes on to the port, which is named when it is not there.
        result = run("plan", *common, "--set", "contrast=3", env=self.env)
        self.assertEqual((result.returncode, result.stderr.splitlines()[0]), (2, f"io: {missing}: no such port"))

    def test_a_declined_question_exits_4_and_writes_nothing(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-1ch.txt").path
        config = self.configuration_file("ra9202", "ZUREZI-RIZ-ERI", {"config": {"tagCh1": "FT-8"}})
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([QELVA, "apply", str(config), "--port", port, "--no-backup"],
                                stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        os.close(slave)
        asked = b""
        deadline = time.time() + 60
        while b"[y/N] " not in asked and time.time() < deadline and proc.poll() is None:
            asked += os.read(proc.stdout.fileno(), 4096)
        os.write(master, b"n\n")
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 4, err)
        summary = (asked + out).decode().split("[y/N] ")[-1].splitlines()[-1]
        self.assertEqual(json.loads(summary)["result"], "declined")
        self.assertIn("not confirmed: nothing written", err.decode())
        self.assertNotEqual(self.read_device(port, "ra9202")["blocks"]["config"]["fields"]["tagCh1"], "FT-8")

    def test_a_backup_is_never_lost_replaced_or_written_through_a_link(self):
        """Every way a backup could end up elsewhere or over an earlier file is
        refused, and then nothing at all is written to the device."""
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-1ch.txt").path
        common = ["write", "--port", port, "--device", "ra9202", "--block", "config", "--set", "backlight=2"]
        same, steps = self.dir / "same.bin", self.dir / "steps.jsonl"
        (self.dir / "sub").mkdir()
        earlier = self.dir / "earlier.bin"
        earlier.write_bytes(b"an earlier backup")
        dangling = self.dir / "dangling.bin"
        dangling.symlink_to(self.dir / "nowhere.bin")
        cases = [
            ("backup is the trace", ["--backup", str(same), "--trace", str(same)],
             f"qelva: --backup and --trace name the same file: {same}"),
            ("backup is the trace by another path", ["--backup", str(self.dir / "sub" / ".." / "same.bin"),
                                                     "--trace", str(same)],
             f"qelva: --backup and --trace name the same file: {self.dir / 'sub' / '..' / 'same.bin'}"),
            ("backup is the step file", ["--backup", str(steps), "--steps", str(steps)],
             f"qelva: --backup and --steps name the same file: {steps}"),
            ("an earlier backup", ["--backup", str(earlier)], f"qelva: {earlier} exists: not overwriting it"),
            ("a dangling link", ["--backup", str(dangling)], f"qelva: {dangling} exists: not overwriting it"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = run(*common, *args, "--yes", env=self.env)
                self.assertEqual((result.returncode, result.stderr), (1, message + "\n"))
                summary = json.loads(result.stdout)
                self.assertEqual((summary["result"], summary["error"]["message"]), ("refused", message[len("qelva: "):]))
        self.assertFalse(same.exists())
        self.assertFalse(steps.exists())
        self.assertEqual(earlier.read_bytes(), b"an earlier backup")
        self.assertFalse((self.dir / "nowhere.bin").exists())
        read = json.loads(run("read", "--port", port, "--device", "ra9202", "--json", env=self.env).stdout)
        self.assertEqual(read["blocks"]["config"]["fields"]["backlight"], 7)

    def test_a_file_that_appears_while_the_question_is_open_is_kept_and_nothing_is_written(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-1ch.txt").path
        backup = self.dir / "backup.bin"
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([QELVA, "write", "--port", port, "--device", "ra9202", "--block", "config",
                                 "--set", "backlight=2", "--backup", str(backup)],
                                stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        os.close(slave)
        asked = b""
        deadline = time.time() + 60
        while b"[y/N] " not in asked and time.time() < deadline and proc.poll() is None:
            asked += os.read(proc.stdout.fileno(), 4096)
        self.assertIn(b"write these changes to the device? [y/N] ", asked)
        backup.write_bytes(b"someone else's file")
        os.write(master, b"y\n")
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 2, err)
        self.assertEqual(err.decode(), f"backupFailed: backup not stored ({backup} exists: not overwriting it): "
                                       "not writing\n")
        self.assertEqual(backup.read_bytes(), b"someone else's file")
        read = json.loads(run("read", "--port", port, "--device", "ra9202", "--json", env=self.env).stdout)
        self.assertEqual(read["blocks"]["config"]["fields"]["backlight"], 7)

    def test_trace_and_step_files_are_private_and_never_reached_through_a_link(self):
        sim = self.sim()
        trace, steps = self.dir / "trace.log", self.dir / "steps.jsonl"
        for path in (trace, steps):
            path.write_text("older content\n")
            path.chmod(0o644)
        result = run("identify", "--port", sim.path, "--device", "rozOviz", "--trace", str(trace),
                     "--steps", str(steps), env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        for path in (trace, steps):
            self.assertEqual(path.stat().st_mode & 0o777, 0o600, path)
            self.assertNotIn("older content", path.read_text())

        target = self.dir / "elsewhere.log"
        target.write_text("not the program's\n")
        target.chmod(0o644)
        for option in ("--trace", "--steps"):
            with self.subTest(option):
                link = self.dir / f"link{option}.log"
                link.symlink_to(target)
                result = run("identify", "--port", sim.path, "--device", "rozOviz", option, str(link), env=self.env)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"qelva: cannot write {link}: it is a symbolic link\n"))
        self.assertEqual(target.read_text(), "not the program's\n")
        self.assertEqual(target.stat().st_mode & 0o777, 0o644)

    # --- configuration files: apply and diff ------------------------------------

    def configuration_file(self, device, variant=None, changes=None, name="config.json") -> Path:
        """Factory settings of a device type saved as a file, with some fields changed."""
        made = run("factory-config", device, *([variant] if variant else []))
        self.assertEqual(made.returncode, 0, made.stderr)
        doc = json.loads(made.stdout)
        for block, fields in (changes or {}).items():
            doc["blocks"][block]["fields"].update(fields)
        path = self.dir / name
        path.write_text(json.dumps(doc, indent=2))
        return path

    def read_device(self, port, device, secrets=False) -> dict:
        result = run("read", "--port", port, "--device", device, *(["--secrets"] if secrets else []), "--json",
                     env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def assert_record(self, path: Path, summary, before_tags, after_tags, lang="en"):
        """The as-found/as-left record of a write: the plan's changes with old
        and new values, the outcome, each backup, every parameter as found
        and as left with the changed ones marked; private, like a backup."""
        self.assertEqual(summary["record"], str(path))
        self.assertEqual(path.stat().st_mode & 0o777, 0o600)
        html = path.read_text()
        words = {"en": ("<h1>As-found/as-left record</h1>", "Outcome: Written and verified.", "As found", "As left"),
                 "de": ("<h1>Protokoll: vorgefunden und hinterlassen</h1>", "Ergebnis: Geschrieben und geprüft.",
                        "Vorgefunden", "Hinterlassen")}[lang]
        changes = html[html.index('<section class="section">'):html.index("</section>")]
        groups = html[html.index('<main class="groups">'):]
        self.assertIn(words[0], html)
        self.assertIn(words[1], changes)
        self.assertEqual(changes.count("<tr><td>"), sum(len(s["changes"]) for s in summary["steps"]))
        for backup in summary["backups"]:
            self.assertIn(f"{backup}</p>", changes)
        self.assertIn(f'<th scope="col">{words[2]}</th><th scope="col">{words[3]}</th>', groups)
        changed = re.findall(r'<tr class="changed">(.*?)</tr>', groups)
        for old, new in zip(before_tags, after_tags):
            if new is None:
                continue
            self.assertIn(new, changes)
            self.assertTrue(any(new in row and (not old or old in row) for row in changed), changed)

    def apply(self, *args):
        result = run("apply", *map(str, args), env=self.env, timeout=300)
        lines = result.stdout.splitlines()
        summary = json.loads(lines[-1]) if lines and lines[-1].startswith("{") else None
        return result, summary

    def assert_backup(self, path: Path, region_length: int, offset: int, block_raw: str):
        """A backup holds the whole write region as it was: the block's bytes at their place."""
        data = path.read_bytes()
        self.assertEqual(len(data), region_length, path)
        expected = bytes.fromhex(block_raw.replace(" ", ""))
        self.assertEqual(data[offset:offset + len(expected)], expected, path)
        self.assertEqual(path.stat().st_mode & 0o777, 0o600)

    # capture, device, its variant, changes to the factory file, write region
    # length, the config block's offset in it, refusal of a damaged device
    PR_APPLY_CASES = [
        # a current input with its reduced range as the page saves it: the
        # tool derives the calibration points and the display range
        ("ve3114.txt", "ve3114", None,
         {"config": {"inputType": {"raw": 3, "value": "curr"}, "iRange": {"raw": 1, "value": "cr4_20"},
                     "calibRange0": 4000.0, "calibRange100": 20000.0, "tagText": "FT-1", "outputLimit": True}},
         128, 0, None),
        ("ra9202-2ch.txt", "ra9202", "DAZEZE-2RUZ-2EVO",
         {"config": {"functionCh1": {"raw": 0, "value": "inverse"}, "tagCh1": "FT-9", "sensorBrDetect": False}},
         64, 0, None),
        ("ra9202-1ch.txt", "ra9202", "ZUREZI-RIZ-ERI",
         {"config": {"tagCh1": "FT-8", "sensorShDetect": False}}, 64, 0, None),
        ("ve3114-bad-crc.txt", "ve3114", None, {"config": {"tagText": "FT-1"}}, 128, 0, "corruptBlock"),
        ("ra9202-sil-locked.txt", "ra9202", "DAZEZE-2RUZ-2EVO", {"config": {"tagCh1": "FT-9"}}, 64, 0, "silActive"),
    ]

    def test_apply_puts_a_changed_factory_file_onto_each_pr_capture_and_diff_agrees(self):
        for capture, device, variant, changes, region, offset, refusal in self.PR_APPLY_CASES:
            with self.subTest(capture=capture):
                port = self.sim(SOURCE / "docs" / "captures" / capture).path
                stem = capture[:-4]
                config = self.configuration_file(device, variant, changes, name=f"{stem}.json")
                before = self.read_device(port, device, secrets=True)
                differs = run("diff", str(config), "--port", port, env=self.env)
                if refusal == "corruptBlock":
                    # values read from a damaged block are compared with nothing
                    self.assertEqual(differs.returncode, 2, differs.stdout + differs.stderr)
                    self.assertIn("structure CRC of block 'config' as read is wrong", differs.stderr)
                    self.assertIn("qelva restore", differs.stderr)
                else:
                    self.assertEqual(differs.returncode, 3, differs.stdout + differs.stderr)
                    self.assertIn("FT-", differs.stdout)
                backups = self.dir / f"backups-{stem}"
                backups.mkdir()

                record = self.dir / f"record-{stem}.html"
                applied, summary = self.apply(config, "--port", port, "--backup-dir", backups, "--yes",
                                              "--record", record)
                self.assertIsNotNone(summary, applied.stdout + applied.stderr)
                self.assertEqual((summary["device"], summary["variant"]), (device, variant))
                if refusal:
                    self.assertEqual(applied.returncode, 2, applied.stdout + applied.stderr)
                    self.assertTrue(applied.stderr.startswith(refusal + ": "), applied.stderr)
                    self.assertEqual((summary["result"], summary["error"]["code"]), ("failed", refusal))
                    self.assertEqual(list(backups.iterdir()), [])
                    self.assertFalse(record.exists(), "no record of a write that never happened")
                    self.assertEqual(self.read_device(port, device, secrets=True)["blocks"], before["blocks"])
                    continue
                self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
                self.assertEqual(summary["result"], "written")
                self.assertEqual([s["outcome"] for s in summary["steps"]], ["written"])
                self.assertIn("written and verified", applied.stdout)
                if device == "ve3114":
                    # the derived input range values are shown and marked
                    self.assertRegex(applied.stdout, r"Calibration point 100 % +0\.100 +20\.000 mA +automatic")
                    derived = {c["field"] for c in summary["steps"][0]["changes"] if c["derived"]}
                    self.assertEqual(derived, {"calibPoint0", "calibPoint100", "displayLo", "displayHi"})

                after = self.read_device(port, device)
                for field, value in changes["config"].items():
                    self.assertEqual(after["blocks"]["config"]["fields"][field], value, field)
                same = run("diff", str(config), "--port", port, env=self.env)
                self.assertEqual((same.returncode, same.stdout), (0, "no differences\n"), same.stderr)

                files = sorted(backups.iterdir())
                self.assertEqual([str(f) for f in files], summary["backups"])
                self.assertEqual(len(files), 1)
                self.assertRegex(files[0].name, rf"^\d{{8}}_\d{{6}}_{device}_config_loc3-0x[0-9A-F]+\.bin$")
                self.assert_backup(files[0], region, offset, before["blocks"]["config"]["raw"])
                self.assert_record(record, summary, before_tags=[before["blocks"]["config"]["fields"].get(f)
                                                                 for f in ("tagText", "tagCh1")],
                                   after_tags=[changes["config"].get(f) for f in ("tagText", "tagCh1")])
                if device == "ve3114":
                    self.assertEqual(record.read_text().count('<span class="tag tag-auto">automatic</span>'), 4)

                again, summary = self.apply(config, "--port", port, "--backup-dir", backups, "--yes",
                                            "--record", self.dir / f"again-{stem}.html")
                self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
                self.assertEqual((summary["result"], summary["steps"]), ("unchanged", []))
                self.assertIn("nothing to write", again.stdout)
                self.assertIn("record: none, nothing was written", again.stdout)
                self.assertFalse((self.dir / f"again-{stem}.html").exists())
                self.assertEqual(sorted(backups.iterdir()), files)

    def test_apply_writes_both_blocks_of_the_modbus_device_after_their_settle_time(self):
        port = self.sim(SOURCE / "docs" / "captures" / "rozoviz-password.txt").path
        changes = {"config": {"dampingFactor": 7}, "info": {"deviceTag": "PT-7"}}
        config = self.configuration_file("rozOviz", changes=changes)
        before = self.read_device(port, "rozOviz", secrets=True)
        backups = self.dir / "backups"
        backups.mkdir()
        record = self.dir / "record.html"
        applied, summary = self.apply(config, "--port", port, "--backup-dir", backups, "--yes", "--lang", "de",
                                      "--record", record)
        self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
        self.assertEqual([(s["block"], s["outcome"]) for s in summary["steps"]],
                         [("config", "written"), ("info", "written")])
        self.assert_record(record, summary, [before["blocks"]["info"]["fields"]["deviceTag"]], ["PT-7"], lang="de")
        self.assertIn("<tr><td>Dämpfung", record.read_text())
        self.assertIn("Dämpfung", applied.stdout)
        after = self.read_device(port, "rozOviz")
        self.assertEqual(after["blocks"]["config"]["fields"]["dampingFactor"], 7)
        self.assertEqual(after["blocks"]["info"]["fields"]["deviceTag"], "PT-7")
        # The device's own records differ from the file's and are shown apart.
        same = run("diff", str(config), "--port", port, env=self.env)
        self.assertEqual(same.returncode, 0, same.stdout + same.stderr)
        self.assertTrue(same.stdout.startswith("no differences\nread-only, not compared:\n"), same.stdout)
        self.assertRegex(same.stdout, r"Configured by +info +QELVA CLI")
        config_backup, info_backup = sorted(backups.iterdir(), key=lambda p: "info" in p.name)
        self.assertRegex(config_backup.name, r"^\d{8}_\d{6}_rozOviz_config_hr0\.bin$")
        self.assert_backup(config_backup, 52, 0, before["blocks"]["config"]["raw"])
        # Writing config recorded date, tool and initials in registers 99 to
        # 120 of info, so that block's backup is planned after it.
        self.assertRegex(info_backup.name, r"^\d{8}_\d{6}_rozOviz_info_hr99\.bin$")
        self.assert_backup(info_backup, 110, 44, before["blocks"]["info"]["raw"][44 * 5 // 2:])

    # --- signals while a block is written --------------------------------------

    # command, signals sent, at which write telegram of the ve3114's three
    # (0: at the program's first request, long before its commit), whether
    # that telegram is lost on the line
    SIGNAL_CASES = ([("apply", (sig,), at, False) for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
                     for at in (1, 2, 3)]
                    + [("apply", (signal.SIGINT,) * 3, 2, False),
                       ("apply", (signal.SIGTERM,), 2, True),
                       ("write", (signal.SIGHUP,), 2, False),
                       ("write", (signal.SIGINT,), 1, True),
                       ("apply", (signal.SIGTERM,), 0, False)])

    def test_a_signal_while_a_block_is_written_stops_the_command_after_it_with_the_device_whole(self):
        """A signal at a write telegram is held until the block is written
        and verified (or failed with its state read back): then the program
        says so, prints its summary and stops, and the device holds either
        its old block or the new one, never half of each. Before the commit a
        signal ends the program as ever."""
        capture = SOURCE / "docs" / "captures" / "ve3114.txt"
        config = self.configuration_file("ve3114", changes={"config": {"tagText": "FT-1", "outputLimit": True}})
        for command, signals, at, lose in self.SIGNAL_CASES:
            names = "+".join(signal.Signals(s).name for s in signals)
            with self.subTest(command=command, signals=names, at=at, lose=lose):
                port = self.sim(capture).path
                before = self.read_device(port, "ve3114")
                program = []

                def act(write):
                    if write == at:
                        for sent in signals:
                            program[0].send_signal(sent)
                            time.sleep(0.05)
                    return not (lose and write == at)

                relay = Relay(port, act)
                self.addCleanup(relay.close)
                args = (["apply", str(config), "--no-backup"] if command == "apply" else
                        ["write", "--device", "ve3114", "--block", "config", "--set", "tagText=FT-1", "--no-backup"])
                program.append(subprocess.Popen([QELVA, *args, "--port", relay.path, "--yes"], env=self.env,
                                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
                out, err = program[0].communicate(timeout=120)
                relay.close()  # it would take the simulator's answers from the line
                after = self.read_device(port, "ve3114")
                if at == 0:
                    self.assertEqual(program[0].returncode, -signals[0], out + err)
                    self.assertEqual(after["blocks"], before["blocks"], "the program ended before its commit")
                    continue
                if not lose:
                    self.assertIs(after["blocks"]["config"]["crcOk"], True, "the block is whole, old or new")
                self.assertEqual(program[0].returncode, 2 if lose else 130, out + err)
                summary = json.loads(out.splitlines()[-1])
                self.assertEqual((summary["result"], summary["signal"]), ("interrupted", signal.Signals(signals[0]).name))
                self.assertIn(f"qelva: {summary['signal']} while block config was written: stopped after it\n", err)
                self.assertEqual(err.count("finishes first"), 1 if len(signals) > 1 else 0, err)
                outcome = summary["steps"][0]["outcome"]
                if lose:
                    state = re.search(r"^device state: (\w+)$", err, re.M).group(1)
                    self.assertEqual(outcome, "failed")
                    self.assertEqual((summary["error"]["code"], summary["error"]["state"]), ("writeFailed", state))
                    continue
                self.assertEqual(outcome, "written")
                self.assertIn("device state: written\n", err)
                self.assertEqual(relay.writes, 3)
                self.assertEqual(after["blocks"]["config"]["fields"]["tagText"], "FT-1")
                if command == "apply":
                    self.assertEqual(run("diff", str(config), "--port", port, env=self.env).returncode, 0)

    # --- restoring a backup -------------------------------------------------------

    def restore(self, *args, stdin=None):
        result = subprocess.run([QELVA, "restore", *map(str, args)], capture_output=True, text=True, env=self.env,
                                timeout=300, stdin=stdin)
        lines = result.stdout.splitlines()
        summary = json.loads(lines[-1]) if lines and lines[-1].startswith("{") else None
        return result, summary

    # capture, device, its variant, changes that take two write telegrams,
    # whether the interrupted write leaves the stored checksum wrong
    INTERRUPTED_CASES = [
        ("ve3114.txt", "ve3114", None, {"config": {"tempUnit": {"raw": 1, "value": "fahr"}, "tagText": "FT-1"}}, True),
        ("ra9202-2ch.txt", "ra9202", "DAZEZE-2RUZ-2EVO",
         {"config": {"functionCh1": {"raw": 0, "value": "inverse"}, "tagCh2": "FT-9"}}, True),
        ("rozoviz-password.txt", "rozOviz", None, {"config": {"dampingFactor": 7, "alarmTrip": 17.5}}, False),
    ]

    def test_a_write_cut_off_after_its_first_telegram_is_undone_by_restoring_its_backup(self):
        for capture, device, variant, changes, damages in self.INTERRUPTED_CASES:
            with self.subTest(device=device):
                port = self.sim(SOURCE / "docs" / "captures" / capture, args=["--drop-after-writes", "1"]).path
                saved = self.dir / f"saved-{device}.json"
                saved.write_text(json.dumps(self.read_device(port, device)))
                config = self.configuration_file(device, variant, changes, name=f"changed-{device}.json")
                backups = self.dir / f"backups-{device}"
                backups.mkdir()
                applied, summary = self.apply(config, "--port", port, "--backup-dir", backups, "--yes")
                self.assertEqual(applied.returncode, 2, applied.stdout + applied.stderr)
                self.assertEqual((summary["result"], summary["error"]["code"]), ("failed", "writeFailed"))
                self.assertIn("device state: ", applied.stderr)
                [backup] = list(backups.iterdir())

                # the device is mixed now: nothing passes it as the saved configuration
                differs = run("diff", str(saved), "--port", port, env=self.env)
                if damages:
                    self.assertEqual(differs.returncode, 2, differs.stdout + differs.stderr)
                    self.assertIn("structure CRC of block 'config' as read is wrong", differs.stderr)
                    again, again_summary = self.apply(saved, "--port", port, "--no-backup", "--yes")
                    self.assertEqual(again.returncode, 2, again.stdout + again.stderr)
                    self.assertEqual(again_summary["error"]["code"], "corruptBlock")
                    self.assertIn("qelva restore", again.stderr)
                    report = run("report", "--port", port, env=self.env)
                    self.assertIn("config: checksum wrong: the stored configuration is damaged", report.stdout)
                else:
                    self.assertEqual(differs.returncode, 3, differs.stdout + differs.stderr)

                kept = self.dir / f"kept-{device}"
                kept.mkdir()
                restored, summary = self.restore(backup, "--port", port, "--backup-dir", kept, "--yes")
                self.assertEqual(restored.returncode, 0, restored.stdout + restored.stderr)
                self.assertEqual(summary["result"], "written")
                self.assertEqual((summary["device"], summary["file"]), (device, str(backup)))
                self.assertIn("config: written and verified", restored.stdout)
                if damages:
                    self.assertRegex(restored.stdout, r"config +\S.* +damaged +")
                self.assertEqual(len(list(kept.iterdir())), 1, "the mixed content is kept as a backup too")
                same = run("diff", str(saved), "--port", port, env=self.env)
                self.assertEqual(same.returncode, 0, same.stdout + same.stderr)

    def test_a_backup_that_does_not_fit_is_refused_and_one_that_fits_is_asked_for_once(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-2ch.txt").path
        before = self.read_device(port, "ra9202", secrets=True)
        taken = self.dir / "taken.bin"
        written = run("write", "--port", port, "--device", "ra9202", "--block", "config", "--set", "backlight=2",
                      "--backup", str(taken), "--yes", env=self.env)
        self.assertEqual(written.returncode, 0, written.stderr)
        changed = self.read_device(port, "ra9202", secrets=True)
        region = taken.read_bytes()
        other = self.dir / "rozOviz_config_hr0.bin"
        other.write_bytes(bytes(52))
        truncated = self.dir / "ra9202_config_loc3-0x80.bin"
        truncated.write_bytes(region[:63])
        empty = self.dir / "20261214_093000_ra9202_config_loc3-0x80.bin"
        empty.write_bytes(b"")
        damaged = self.dir / "damaged" / "ra9202_config_loc3-0x80.bin"
        damaged.parent.mkdir()
        damaged.write_bytes(region[:0x0C] + bytes([region[0x0C] ^ 1]) + region[0x0D:])
        renamed = self.dir / "before-service.bin"
        renamed.write_bytes(region)
        (self.dir / "folder.bin").mkdir()
        cases = [
            ("another device type", [other], "rozOviz_config_hr0.bin is a backup of a rozOviz block 'config', "
                                             "the device is a ra9202: not restoring"),
            ("truncated", [truncated], "has 63 bytes, a backup of block 'config' of the ra9202 has 64"),
            ("empty", [empty], "has 0 bytes"),
            ("wrong checksum", [damaged], "structure CRC of block 'config' in ra9202_config_loc3-0x80.bin is wrong"),
            ("a name that says nothing", [renamed], "give its block"),
            ("a block that is only read", [renamed, "--block", "factory"], "block 'factory' of the ra9202 cannot be written"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result, summary = self.restore(*args, "--port", port, "--no-backup", "--yes")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(summary["result"], "refused")
        for name, args, message in [("a folder", [self.dir / "folder.bin"], "is a folder, not a backup"),
                                    ("no such file", [self.dir / "nowhere.bin"], "cannot read")]:
            with self.subTest(name):
                result, summary = self.restore(*args, "--port", port, "--no-backup", "--yes")
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual((summary["result"], summary["device"]), ("refused", None), "before the device is read")
        unsaid = run("restore", str(renamed), "--port", port)
        self.assertEqual(unsaid.returncode, 1)
        self.assertIn("restore needs --backup-dir DIR or --no-backup", unsaid.stderr)
        self.assertEqual(self.read_device(port, "ra9202", secrets=True)["blocks"], changed["blocks"])

        # the renamed file is this device's own backup: with its block it is
        # planned, shown, asked for once
        common = [renamed, "--block", "config", "--port", port, "--no-backup"]
        declined, summary = self.restore(*common, "--lang", "de", stdin=subprocess.DEVNULL)
        self.assertEqual(declined.returncode, 4, declined.stdout + declined.stderr)
        self.assertEqual(summary["result"], "declined")
        self.assertIn("nicht bestätigt: nichts geschrieben", declined.stderr)
        self.assertRegex(declined.stdout, r"config +Hintergrundbeleuchtung \(4501\) +2 +\d")
        self.assertEqual(self.read_device(port, "ra9202", secrets=True)["blocks"], changed["blocks"])
        restored, summary = self.restore(*common, "--yes")
        self.assertEqual(restored.returncode, 0, restored.stdout + restored.stderr)
        self.assertEqual([c["field"] for c in summary["steps"][0]["changes"]], ["backlight"])
        self.assertEqual(self.read_device(port, "ra9202", secrets=True)["blocks"]["config"], before["blocks"]["config"])
        again, summary = self.restore(*common, "--yes")
        self.assertEqual((again.returncode, summary["result"]), (0, "unchanged"), again.stdout + again.stderr)
        self.assertIn("already: nothing to write", again.stdout)

    def test_a_file_of_another_device_type_is_refused_before_anything_is_written(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ve3114.txt").path
        other = self.configuration_file("rozOviz", changes={"info": {"deviceTag": "PT-7"}})
        steps = self.dir / "steps.jsonl"
        applied, summary = self.apply(other, "--port", port, "--no-backup", "--yes", "--steps", steps)
        self.assertEqual(applied.returncode, 1, applied.stdout + applied.stderr)
        self.assertIn("The file belongs to a different device type.", applied.stderr)
        self.assertEqual((summary["result"], summary["device"]), ("refused", "ve3114"))
        done = [json.loads(line) for line in steps.read_text().splitlines() if '"done"' in line]
        self.assertEqual(len(done), 1)  # the read, nothing planned or written
        differs = run("diff", str(other), "--port", port, env=self.env)
        self.assertEqual(differs.returncode, 1)
        self.assertIn("different device type", differs.stderr)

    def test_a_file_nested_beyond_any_configuration_is_refused_by_every_command_that_reads_it(self):
        deep = self.dir / "deep.json"
        deep.write_text('{"device": "ve3114", "blocks": ' + "[" * 100_000 + "]" * 100_000 + "}")
        good = self.configuration_file("ve3114")
        for args in (["report", deep], ["diff", deep, good], ["diff", good, deep],
                     ["apply", deep, "--port", self.dir / "no-such-port", "--no-backup", "--yes"]):
            with self.subTest(args=args[0]):
                result = run(*map(str, args), env=self.env)
                self.assertEqual(result.returncode, 1, result.stderr[-300:])
                self.assertEqual(result.stderr, f"qelva: {deep}: values nested deeper than 64 levels\n")

    def test_text_from_a_file_cannot_rewrite_the_terminal(self):
        hostile = "\x1b]0;owned\x07\x1b[2J\x9b1m"
        shown = "\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b1m"
        left = self.configuration_file("ve3114", name="left.json")
        right = self.configuration_file("ve3114", changes={"config": {"tagText": hostile}}, name="right.json")
        table = run("diff", str(left), str(right))
        self.assertEqual(table.returncode, 3, table.stderr)
        self.assertIn(shown, table.stdout)
        other = self.dir / "other.json"
        other.write_text(json.dumps({"device": "ve3114" + hostile, "blocks": {}}))
        for args in (["report", other], ["diff", left, other]):
            with self.subTest(args=args[0]):
                result = run(*map(str, args))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("ve3114" + shown, result.stderr)
        for result in (table, run("report", str(other)), run("diff", str(left), str(other))):
            self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f\x80-\x9f]", result.stdout + result.stderr))

    def test_file_values_the_device_cannot_take_are_refused_before_anything_is_planned(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ve3114.txt").path
        config = self.dir / "bad.json"
        # what the refusal begins with: the file whose value the encoder refuses, or the field
        # whose range the value leaves, with the range in display units
        cases = [
            ("an unknown value name", {"tempUnit": {"raw": 9, "value": "kelvin"}}, f"qelva: {config}: ", "tempUnit"),
            ("a tag too long", {"tagText": "T" * 40}, f"qelva: {config}: ", "tagText"),
            ("a number no field holds", {"aOutHi": 1e15}, "qelva: Temperature at output 100 %: ", "outside -200.0 … 850.0 °C"),
            ("a fraction of a step", {"aOutHi": 1200.5}, f"qelva: {config}: ", "aOutHi"),
        ]
        for name, fields, begins, says in cases:
            with self.subTest(name):
                self.configuration_file("ve3114", changes={"config": fields}, name="bad.json")
                steps = self.dir / "steps.jsonl"
                steps.unlink(missing_ok=True)
                applied, summary = self.apply(config, "--port", port, "--no-backup", "--yes", "--steps", steps)
                self.assertEqual(applied.returncode, 1, applied.stdout + applied.stderr)
                self.assertTrue(applied.stderr.startswith(begins), applied.stderr)
                self.assertIn(says, applied.stderr)
                self.assertEqual((summary["result"], summary["error"]["code"]), ("refused", "input"))
                done = [line for line in steps.read_text().splitlines() if '"done"' in line]
                self.assertEqual(len(done), 1, "the read, nothing planned")

    def test_diff_of_two_files_in_display_units_as_a_table_or_json(self):
        left = self.configuration_file("ve3114", name="left.json")
        right = self.configuration_file("ve3114", changes={"config": {"aOutLo": -405, "tempUnit": {"raw": 1, "value": "fahr"}}},
                                        name="right.json")
        table = run("diff", str(left), str(right), "--lang", "de")
        self.assertEqual(table.returncode, 3, table.stderr)
        self.assertRegex(table.stdout, r"Temperatur bei Ausgang 0 % +config +0,0 °C +-40,5 °F")
        as_json = run("diff", str(left), str(right), "--json")
        self.assertEqual(as_json.returncode, 3)
        doc = json.loads(as_json.stdout)
        self.assertEqual(doc["device"], "ve3114")
        self.assertIn({"block": "config", "field": "aOutLo", "label": "Temperature at output 0 %", "from": "0.0 °C",
                       "to": "-40.5 °F"}, doc["differences"])
        self.assertNotIn("password", as_json.stdout)
        same = run("diff", str(left), str(left), "--json")
        self.assertEqual((same.returncode, json.loads(same.stdout)["differences"]), (0, []))

    # --- per-device values ---------------------------------------------------------

    def test_a_template_with_values_of_its_own_for_each_device(self):
        # capture, device, variant, serial number, --set, CSV columns
        cases = [("ve3114.txt", "ve3114", None, "230314117", ("tagText", "FT-204"), ("tagText", "aOutHi")),
                 ("ra9202-2ch.txt", "ra9202", "DAZEZE-2RUZ-2EVO", "2104150387", ("tagCh2", "LS-9"),
                  ("tagCh1", "tagCh2"))]
        for capture, device, variant, serial, (set_field, set_value), columns in cases:
            with self.subTest(device=device):
                port = self.sim(SOURCE / "docs" / "captures" / capture).path
                template = self.configuration_file(device, variant, name=f"{device}-template.json")
                template_doc = json.loads(template.read_text())

                applied, summary = self.apply(template, "--port", port, "--no-backup", "--yes",
                                              "--set", f"{set_field}={set_value}")
                self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
                self.assertEqual(summary["values"], {f"config.{set_field}": set_value})
                fields = self.read_device(port, device)["blocks"]["config"]["fields"]
                self.assertEqual(fields[set_field], set_value)
                others = {k: v for k, v in template_doc["blocks"]["config"]["fields"].items()
                          if k not in (set_field, "password", "deviceNo", "deviceType", "enableSil")}
                for field in ("tagText", "aOutLo", "functionCh1", "sensorBrDetect"):
                    if field in others:
                        self.assertEqual(fields[field], others[field], field)

                sheet = self.dir / f"{device}.csv"
                values = {"tagText": ("FT-1", "\"FT, 2\""), "aOutHi": ("90", "120.0"),
                          "tagCh1": ("A-1", "\"A \"\"2\"\"\""), "tagCh2": ("B-1", "B-2")}
                sheet.write_text("serial," + ",".join(columns) + "\n"
                                 + "100," + ",".join(values[c][0] for c in columns) + "\n"
                                 + f"{serial}," + ",".join(values[c][1] for c in columns) + "\n")
                applied, summary = self.apply(template, "--port", port, "--no-backup", "--yes",
                                              "--values", sheet, "--serial", serial)
                self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
                self.assertEqual(summary["row"], 2)
                self.assertEqual(summary["serial"], serial)
                fields = self.read_device(port, device)["blocks"]["config"]["fields"]
                expected = {"tagText": "FT, 2", "aOutHi": 1200, "tagCh1": 'A "2"', "tagCh2": "B-2"}
                for column in columns:
                    self.assertEqual(fields[column], expected[column], column)
                    self.assertIn(f"config.{column}", summary["values"])

                wrong = self.apply(template, "--port", port, "--no-backup", "--yes", "--values", sheet,
                                   "--serial", "100")[0]
                self.assertEqual(wrong.returncode, 1)
                self.assertIn(f"the device's serial number is {serial}, not 100", wrong.stderr)

    def test_values_that_cannot_be_given_are_refused_before_the_device_is_touched(self):
        template = self.configuration_file("ve3114")
        sheet = self.dir / "values.csv"
        sheet.write_text("serial,tagTxt\n1,A\n")
        good = self.dir / "good.csv"
        good.write_text("serial,tagText\n1,A\n")
        modbus = self.configuration_file("rozOviz", name="rozoviz.json")
        # no simulator behind the port: nothing may be opened at all
        cases = [
            ([template, "--values", sheet, "--row", "1"], "column tagTxt: ve3114 has no field 'tagTxt'"),
            ([template, "--values", good, "--row", "2"], "no row 2 (the sheet has 1 row below its header)"),
            ([template, "--values", good, "--serial", "7"], "no row with serial 7"),
            ([template, "--set", "password=1234"], "field 'password' is secret and cannot be set"),
            ([template, "--set", "aOutHi=12.55"], "aOutHi (Temperature at output 100 %: '12.55' has more than 1 decimal)"),
            ([template, "--set", "aOutHi=99999"], "aOutHi (Temperature at output 100 %: 99999.0 °C outside -200.0 … 850.0 °C)"),
            ([template, "--set", "aOutHi=120,5"], "is not a number such as 12.5"),
            ([template, "--set", "tagText=TT-4711"], "'TT-4711' is longer than 6 characters"),
            ([modbus, "--set", "unitAddress=7"], "field 'unitAddress' is read-only"),
            ([template, "--set", "tagText=A", "--set", "tagText=B"], "--set tagText given twice"),
            ([template, "--record", good], f"record {good} exists: not overwriting it"),
        ]
        for args, message in cases:
            with self.subTest(args=args[1:]):
                result, summary = self.apply(*args, "--port", self.dir / "no-such-port", "--no-backup", "--yes")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)
                # the production log's line of a run that never reached the device
                self.assertEqual((summary["result"], summary["status"], summary["device"]), ("refused", 1, None))
                self.assertIn(message, summary["error"]["message"])

    # --- numbers as the tables show them ----------------------------------------

    def test_set_values_are_display_units_in_the_languages_notation_and_raw_only_when_said(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ve3114.txt").path
        common = ["--port", port, "--device", "ve3114", "--block", "config"]
        for args in (["--set", "aOutHi=120.0"], ["--set", "aOutHi=120"], ["--set", "aOutHi=120,0", "--lang", "de"],
                     ["--set", "aOutHi=120 °C"], ["--raw", "--set", "aOutHi=1200"]):
            with self.subTest(args=args):
                planned = run("plan", *common, *args, "--json", env=self.env)
                self.assertEqual(planned.returncode, 0, planned.stderr)
                self.assertIn({"field": "aOutHi", "new": 1200, "old": 1500}, json.loads(planned.stdout)["changes"])
        steps = self.dir / "steps.jsonl"
        for args, message in [
                (["--set", "aOutHi=99999"], "aOutHi (Temperature at output 100 %: 99999.0 °C outside -200.0 … 850.0 °C)"),
                (["--set", "aOutHi=300000000"], "outside -200.0 … 850.0 °C"),
                # numbers as the field shows them: its decimals, the language's separator
                (["--set", "aOutHi=1000", "--lang", "de"],
                 "aOutHi (Temperatur bei Ausgang 100 %: 1000,0 °C außerhalb von -200,0 … 850,0 °C)"),
                (["--set", "aOutHi=120,0"], "'120,0' is not a number such as 12.5, optionally followed by °C"),
                (["--set", "aOutHi=120 °F"], "is not a number"),
                (["--set", "tagText=TT-4711"], "'TT-4711' is longer than 6 characters")]:
            with self.subTest(args=args):
                written = run("write", *common, *args, "--no-backup", "--yes", "--steps", str(steps), env=self.env)
                self.assertEqual(written.returncode, 1, written.stdout + written.stderr)
                self.assertIn(message, written.stderr)
                self.assertNotIn("failed", written.stderr)
        # raw, the encoder's refusal is the user's to fix too, before anything is planned
        raw = run("write", *common, "--raw", "--set", "aOutHi=3000000000", "--no-backup", "--yes", env=self.env)
        self.assertEqual(raw.returncode, 1, raw.stdout + raw.stderr)
        self.assertIn("aOutHi: 3000000000 outside -2147483648..=2147483647", raw.stderr)
        self.assertEqual(self.read_device(port, "ve3114")["blocks"]["config"]["fields"]["aOutHi"], 1500)

        # apply refuses the same value with the same message, and writes nothing
        line = self.configuration_file("ve3114", name="line.json")
        applied, summary = self.apply(line, "--port", port, "--no-backup", "--yes", "--set", "aOutHi=99999")
        self.assertEqual(applied.returncode, 1, applied.stdout + applied.stderr)
        self.assertIn("99999.0 °C outside -200.0 … 850.0 °C", applied.stderr)
        self.assertEqual(summary["result"], "refused")
        self.assertEqual(self.read_device(port, "ve3114")["blocks"]["config"]["fields"]["aOutHi"], 1500)

    def test_a_file_of_another_variant_is_refused_and_writes_no_channel_from_leftovers(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-2ch.txt").path
        before = self.read_device(port, "ra9202")
        one_channel = self.configuration_file("ra9202", "ZUREZI-RIZ-ERI", {"config": {"tagCh1": "FT-8"}})
        applied, summary = self.apply(one_channel, "--port", port, "--no-backup", "--yes")
        self.assertEqual(applied.returncode, 1, applied.stdout + applied.stderr)
        self.assertIn("The file belongs to a different variant: ", applied.stderr)
        self.assertIn("is for ZUREZI-RIZ-ERI, the device is DAZEZE-2RUZ-2EVO", applied.stderr)
        self.assertEqual(summary["result"], "refused")
        self.assertEqual(self.read_device(port, "ra9202")["blocks"], before["blocks"])
        differs = run("diff", str(one_channel), "--port", port, env=self.env)
        self.assertEqual(differs.returncode, 1)
        self.assertIn("The file belongs to a different variant: ", differs.stderr)

    def test_what_configuration_mode_records_is_planned_and_shown_as_set_by_the_program(self):
        port = self.sim(SOURCE / "docs" / "captures" / "rozoviz-password.txt").path
        planned = run("plan", "--port", port, "--device", "rozOviz", "--block", "config", "--set", "dampingFactor=7",
                      "--json", env=self.env)
        self.assertEqual(planned.returncode, 0, planned.stderr)
        changes = json.loads(planned.stdout)["changes"]
        self.assertEqual(changes[0]["field"], "dampingFactor")
        recorded = {c["field"]: c for c in changes if c.get("derived")}
        self.assertEqual(recorded["configuredBy"]["new"], "QELVA CLI")
        self.assertTrue(all(c["block"] == "info" for c in recorded.values()), recorded)
        self.assertIn("lastConfigDate", recorded)

        config = self.configuration_file("rozOviz", changes={"config": {"dampingFactor": 7}})
        record = self.dir / "record.html"
        applied, summary = self.apply(config, "--port", port, "--no-backup", "--yes", "--record", record)
        self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
        self.assertRegex(applied.stdout, r"info +Configured by +\S.* +QELVA CLI +auto")
        self.assertIn({"block": "info", "field": "configuredBy", "derived": True},
                      [{k: c[k] for k in ("block", "field", "derived") if k in c} for c in summary["steps"][0]["changes"]])
        html = record.read_text()
        changes_section = html[html.index('<section class="section">'):html.index("</section>")]
        self.assertIn("Configured by", changes_section)

    def test_sim_serves_its_capture_under_another_serial_number_and_tag(self):
        port = self.sim_with(SOURCE / "docs" / "captures" / "ve3114.txt", "--serial", "230314201", "--tag", "TT-9").path
        read = run("read", "--port", port, "--device", "ve3114", "--json", env=self.env)
        self.assertEqual(read.returncode, 0, read.stderr)
        doc = json.loads(read.stdout)
        self.assertIn('"230314201"', read.stdout)
        self.assertEqual(doc["blocks"]["config"]["fields"]["tagText"], "TT-9")
        bad = run("sim", str(SOURCE / "docs" / "captures" / "ve3114.txt"), "--tag", "TOO-LONG-TAG", env=self.env)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("tagText", bad.stderr)

    def sim_with(self, capture, *args) -> Sim:
        sim = Sim(capture, self.env, args=list(args))
        self.addCleanup(lambda: sim.proc.poll() is None and sim.stop())
        return sim

    def test_a_value_sheet_in_display_units_ends_in_diff_exit_0_on_three_devices(self):
        serials = ["230314201", "230314202", "230314203"]
        ports = {s: self.sim_with(SOURCE / "docs" / "captures" / "ve3114.txt", "--serial", s).path for s in serials}
        line = self.configuration_file("ve3114", name="line.json")
        sheet = self.dir / "werte.csv"
        # saved by a German spreadsheet: semicolons, decimal commas; an empty cell keeps the file's value
        sheet.write_text("serial;tagText;aOutHi;aOutLo\r\n"
                         "230314201;TT-201;120,5;-10\r\n"
                         "230314202;TT-202;;-20,5 °C\r\n"
                         "230314203;TT-203;850;\r\n", encoding="utf-8")
        expected = {"230314201": ("TT-201", 1205, -100), "230314202": ("TT-202", 1500, -205),
                    "230314203": ("TT-203", 8500, 0)}
        for serial, port in ports.items():
            with self.subTest(serial=serial):
                values = ["--values", sheet, "--serial", serial, "--lang", "de"]
                self.assertEqual(run("diff", str(line), "--port", port, *map(str, values), env=self.env).returncode, 3)
                applied, summary = self.apply(line, "--port", port, "--no-backup", "--yes", *values)
                self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
                self.assertEqual(summary["serial"], serial)
                fields = self.read_device(port, "ve3114")["blocks"]["config"]["fields"]
                self.assertEqual((fields["tagText"], fields["aOutHi"], fields["aOutLo"]), expected[serial])
                same = run("diff", str(line), "--port", port, *map(str, values), env=self.env)
                self.assertEqual((same.returncode, same.stdout), (0, "keine Unterschiede\n"), same.stderr)
        # a row picked by number is for the device its serial cell names
        wrong = self.apply(line, "--port", ports["230314201"], "--no-backup", "--yes", "--values", sheet, "--row", "2",
                           "--lang", "de")[0]
        self.assertEqual(wrong.returncode, 1, wrong.stdout + wrong.stderr)
        self.assertIn("the device's serial number is 230314201, not 230314202 (row 2 of the sheet)", wrong.stderr)
        differs = run("diff", str(line), "--port", ports["230314201"], "--values", str(sheet), "--row", "2",
                      "--lang", "de", env=self.env)
        self.assertEqual(differs.returncode, 1)
        self.assertIn("not 230314202", differs.stderr)


    def test_report_of_the_device_equals_the_report_of_its_saved_configuration(self):
        sim = self.sim()
        saved = self.dir / "saved.json"
        read = run("read", "--port", sim.path, "--json", env=self.env)
        self.assertEqual(read.returncode, 0, read.stderr)
        saved.write_text(read.stdout)
        of_port, of_file = self.dir / "port.html", self.dir / "file.html"
        for args in (["--port", sim.path, "--out", str(of_port)], [str(saved), "--out", str(of_file)]):
            result = run("report", *args, "--lang", "de", env=self.env)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        date_line = re.compile(r"^<tr><th>Erstellt</th>.*$", re.M)
        port_html, file_html = of_port.read_text(), of_file.read_text()
        self.assertEqual(len(date_line.findall(port_html)), 1)
        # The same but for the moment and the source: the device, or the file by the name it was given.
        self.assertIn("<tr><th>Quelle</th><td>Gerät rozOviz \u00B7 A12345</td></tr>", port_html)
        self.assertIn(f"<tr><th>Quelle</th><td>Datei {saved}</td></tr>", file_html)
        port_html = port_html.replace("Gerät rozOviz \u00B7 A12345", f"Datei {saved}")
        self.assertEqual(date_line.sub("", port_html), date_line.sub("", file_html))
        self.assertIn("<h1>Konfigurationsbericht</h1>", port_html)
        self.assertIn("A12345", port_html)  # the serial number
        # A report is never written over an existing file; without --out it goes to standard output.
        again = run("report", str(saved), "--out", str(of_file), env=self.env)
        self.assertEqual(again.returncode, 1)
        self.assertIn("exists: not overwriting it", again.stderr)
        self.assertEqual(date_line.sub("", of_file.read_text()), date_line.sub("", port_html))
        shown = run("report", str(saved), env=self.env)
        self.assertTrue(shown.stdout.startswith("<!DOCTYPE html>"), shown.stdout[:80])
        no_config = self.dir / "other.json"
        no_config.write_text('{"device": "nothing", "blocks": {}}')
        refused = run("report", str(no_config), env=self.env)
        self.assertEqual((refused.returncode, refused.stderr), (1, f"qelva: {no_config}: unknown device 'nothing'\n"))

    def test_a_failed_command_leaves_a_support_file_without_secrets(self):
        """The Modbus device answers its identification (which reads the
        identity registers, passwords among them) and refuses the reads its
        capture never recorded: the support file holds the failure, the trace
        with the identity read's answer, the step records, and no password."""
        lacking = self.dir / "lacking.txt"
        lacking.write_text(modbus_capture().split(read_exchange(3, 0, [0] * 26))[0])
        sim = self.sim(lacking)
        support = self.dir / "support.json"
        read = run("read", "--port", sim.path, "--device", "rozOviz", "--support", str(support), env=self.env)
        self.assertEqual(read.returncode, 2, read.stderr)
        self.assertTrue(read.stderr.startswith("device: block config: "), read.stderr)
        text = support.read_text()
        file = json.loads(text)
        self.assertEqual(file["problem"]["code"], "device")
        self.assertEqual(file["problem"]["message"], read.stderr.splitlines()[0].split(": ", 1)[1])
        self.assertEqual(file["device"], {"device": "rozOviz"})
        self.assertTrue(any(" RX 01 03 4C " in line for line in file["trace"]), file["trace"])
        self.assertEqual(file["steps"][-1]["outcome"], "device")
        self.assertIn("transact", [step["do"] for step in file["steps"][-1]["steps"]])
        self.assertEqual(file["platform"]["variant"], "cli")
        for password in ("1111", "2222", "3333"):
            self.assertNotIn(hex_text(password.encode()), text)
        # It is evidence: never written over an existing file, refused before the device is touched.
        again = run("read", "--port", sim.path, "--support", str(support), env=self.env)
        self.assertEqual(again.returncode, 1)
        self.assertIn("exists: not overwriting it", again.stderr)
        # A command that succeeds leaves none.
        fine = self.dir / "fine.json"
        self.assertEqual(run("identify", "--port", self.sim().path, "--support", str(fine), env=self.env).returncode, 0)
        self.assertFalse(fine.exists())

    def test_trace_and_steps_hold_every_flow_of_an_apply_and_the_support_file_names_the_device(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ve3114.txt").path
        config = self.configuration_file("ve3114", changes={"config": {"tagText": "FT-2"}})
        trace, steps, record = self.dir / "apply.log", self.dir / "apply.jsonl", self.dir / "record.html"
        applied, summary = self.apply(config, "--port", port, "--no-backup", "--yes", "--record", record,
                                      "--trace", trace, "--steps", steps)
        self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
        text = trace.read_text()
        # The read, the plan, the write with its verification, the read for the record.
        self.assertEqual(text.count("-- prepare write: ve3114 block config"), 1, text)
        self.assertIn(hex_text(b"FT-2"), text, "the write telegram")
        done = [json.loads(line) for line in steps.read_text().splitlines() if '"done"' in line]
        self.assertEqual(len(done), 4, steps.read_text())

        same = run("identify", "--port", port, "--trace", str(self.dir / "x"), "--steps", str(self.dir / "x"),
                   env=self.env)
        self.assertEqual((same.returncode, same.stderr),
                         (1, f"qelva: --trace and --steps name the same file: {self.dir / 'x'}\n"))

        # A failure after the read: the support file names the device as read.
        damaged = self.sim(SOURCE / "docs" / "captures" / "ve3114-bad-crc.txt").path
        support = self.dir / "support.json"
        refused, summary = self.apply(config, "--port", damaged, "--no-backup", "--yes", "--support", support)
        self.assertEqual(refused.returncode, 2, refused.stdout + refused.stderr)
        device = json.loads(support.read_text())["device"]
        self.assertEqual((device["device"], device["serial"], device["tags"]),
                         ("ve3114", summary["serial"], summary["tags"]))

    def capture_passwords(self) -> list:
        """Every password the captures' devices hold, as the trace writes bytes:
        numbers as the PR devices keep them (16 bits, low byte first), texts by
        their characters."""
        found = set()
        for capture in ("ve3114.txt", "ra9202-1ch.txt", "ra9202-2ch.txt", "rozoviz-password.txt"):
            port = self.sim(SOURCE / "docs" / "captures" / capture).path
            read = run("read", "--port", port, "--secrets", "--json", env=self.env)
            self.assertEqual(read.returncode, 0, read.stderr)
            for block in json.loads(read.stdout)["blocks"].values():
                for field, value in block["fields"].items():
                    if "password" not in field.lower():
                        continue
                    if isinstance(value, int) and value > 0xFF and value & 0xFF:
                        found.add(hex_text(value.to_bytes(2, "little")))
                    if isinstance(value, str) and len(value.strip()) >= 2:
                        found.add(hex_text(value.strip().encode()))
        return sorted(found)

    def test_a_silent_terminal_is_no_device_and_its_support_file_holds_the_trace_and_no_secret(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        support = self.dir / "support.json"
        try:
            read = run("read", "--port", os.ttyname(slave), "--support", str(support), env=self.env)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(read.returncode, 2, read.stdout + read.stderr)
        self.assertEqual(read.stdout, "")
        self.assertTrue(read.stderr.startswith("noDevice: no known device found ("), read.stderr)
        text = support.read_text()
        file = json.loads(text)
        self.assertEqual((file["problem"]["code"], file["device"]), ("noDevice", {}))
        self.assertTrue(any(" TX " in line for line in file["trace"]), file["trace"])
        self.assertFalse(any(re.search(r" RX [0-9A-F]", line) for line in file["trace"]), file["trace"])
        self.assertEqual(file["steps"][-1]["outcome"], "noDevice")
        self.assertIn("transact", [step["do"] for step in file["steps"][-1]["steps"]])
        passwords = self.capture_passwords()
        self.assertTrue(passwords)
        for password in passwords:
            self.assertNotIn(password, text)

    def test_mbpoll_reads_the_identity_registers_from_the_simulator(self):
        if shutil.which("mbpoll") is None:
            self.skipTest("mbpoll is not installed")
        recorded = SOURCE / "docs" / "captures" / "rozoviz-password.txt"
        capture, identity = self.capture, IDENTITY
        if recorded.exists():
            capture, identity = recorded, identity_registers(recorded.read_text())
        for pace in (False, True):
            with self.subTest(pace=pace):
                sim = self.sim(capture, pace=pace)
                out = subprocess.run(["mbpoll", "-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-t", "4", "-0",
                                      "-r", "1299", "-c", "38", "-1", sim.path],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
                values = {int(a): int(v) & 0xFFFF for a, v in re.findall(r"^\[(\d+)\]:\s+(-?\d+)", out.stdout, re.M)}
                self.assertEqual(values, {1299 + i: v for i, v in enumerate(identity)}, out.stdout)
                self.assertEqual(sim.stop(), 0)

    def test_bad_usage_and_bad_input_exit_1_with_a_reason(self):
        cases = [
            (["flash"], "qelva: unknown command 'flash'"),
            (["read"], "qelva: read needs --port PORT"),
            (["read", "--port", "p", "--device", "nothing"], "qelva: unknown device 'nothing'"),
            (["description", "rozoviz"], "qelva: unknown device 'rozoviz'"),
            (["sim", str(self.dir / "missing.txt")], "qelva: cannot read"),
            (["identify", "--port", "p", "--trace", str(self.dir / "no" / "dir" / "t.log")], "qelva: cannot write"),
            (["apply", "c.json", "--port", "p"], "qelva: apply needs --backup-dir DIR or --no-backup"),
            (["apply", "c.json", "--port", "p", "--no-backup", "--values", "v.csv"],
             "qelva: --values needs either --row N or --serial SERIAL"),
            (["apply", "c.json", "--port", "p", "--no-backup", "--backup-dir", "d"],
             "qelva: --backup-dir and --no-backup exclude each other"),
            (["apply", "c.json", "--port", "p", "--backup-dir", str(self.dir / "none")],
             "qelva: cannot read c.json"),
            (["diff", "c.json"], "qelva: diff FILE needs --port PORT or a second FILE"),
            (["diff", "a.json", "b.json", "--port", "p"], "qelva: diff FILE1 FILE2 compares two files: no --port"),
            (["diff", "a.json", "b.json", "--lang", "fr"], "qelva: --lang needs de or en, not 'fr'"),
            (["report"], "qelva: report needs FILE or --port PORT"),
            (["report", str(self.dir / "missing.json")], "qelva: cannot read"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args, env=self.env)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith(message), result.stderr)
        broken = self.dir / "broken.txt"
        broken.write_text("10:00:00.000 RX 01 02\n")
        result = run("sim", str(broken), env=self.env)
        self.assertEqual((result.returncode, result.stderr), (1, f"qelva: {broken}: RX without TX\n"))

    def test_check_description_loads_either_format(self):
        devices = SOURCE / "engine" / "devices"
        for name in ("ve3114.json", "ra9202.json", "rozoviz.json"):
            result = run("check-description", str(devices / name))
            self.assertEqual((result.returncode, result.stdout), (0, "ok\n"), name)
        modbus = json.loads((devices / "rozoviz.json").read_text())
        modbus["slave"] = 0
        bad = self.dir / "bad.json"
        bad.write_text(json.dumps(modbus))
        result = run("check-description", str(bad))
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.startswith("invalid device file at slave: "), result.stdout)
        bad.write_text('{"protocol": "pr",')
        result = run("check-description", str(bad))
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.startswith("invalid device file: "), result.stdout)

    def test_factory_settings_for_every_listed_device(self):
        listed = run("factory-devices", "--json")
        self.assertEqual(listed.returncode, 0)
        entries = json.loads(listed.stdout)
        table = run("factory-devices", "--lang", "de").stdout
        self.assertTrue(table.startswith("  Gerätetyp  Variante\n"), table)
        self.assertIn("  rozOviz    –\n", table)
        self.assertIn({"device": "rozOviz", "variant": None}, entries)
        for entry in entries:
            with self.subTest(entry=entry):
                args = ["factory-config", entry["device"]] + ([entry["variant"]] if entry["variant"] else [])
                result = run(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(json.loads(result.stdout)["device"], entry["device"])
        refused = run("factory-config", "ra9202")
        variants = ", ".join(e["variant"] for e in entries if e["device"] == "ra9202")
        self.assertEqual((refused.returncode, refused.stderr), (1, f"qelva: ra9202 needs a variant: {variants}\n"))

    def test_fields_lists_each_parameter_with_its_label_unit_range_and_options_in_either_language(self):
        listed = run("fields", "ve3114", "--json")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        fields = {f["id"]: f for f in json.loads(listed.stdout)["fields"]}
        # The parameters the page offers: no identity, no secret, no hidden field.
        self.assertNotIn("password", fields)
        self.assertNotIn("serialNumber", fields)
        self.assertEqual(fields["linResHigh"], {"group": "Input", "block": "config", "id": "linResHigh",
                                                "label": "Resistance range high", "kind": "number", "unit": "Ω",
                                                "min": 1, "max": 9999, "writable": True})
        self.assertEqual(fields["tagText"]["maxLength"], 6)
        self.assertIn({"value": "cr4_20", "label": "4 – 20 mA"}, fields["iRange"]["options"])
        self.assertEqual(fields["calibRange0"]["unitBy"]["units"], {"curr": "mA", "volt": "V"})
        modbus = {f["id"]: f for f in json.loads(run("fields", "rozOviz", "--json", "--lang", "de").stdout)["fields"]}
        self.assertFalse(modbus["unitAddress"]["writable"])
        self.assertEqual(modbus["unitAddress"]["label"], "Modbus-Adresse")

        for lang, heading, row in (
                ("en", ["Block", "Id", "Label", "Unit", "Range", "Writable", "Options"],
                 ["config", "linResHigh", "Resistance range high", "Ω", "1 … 9999", "yes"]),
                ("de", ["Block", "Kennung", "Bezeichnung", "Einheit", "Bereich", "Schreibbar", "Auswahl"],
                 ["config", "linResHigh", "Widerstand Bereichsende", "Ω", "1 … 9999", "ja"])):
            with self.subTest(lang=lang):
                table = run("fields", "ve3114", "--lang", lang)
                self.assertEqual(table.returncode, 0, table.stderr)
                lines = table.stdout.splitlines()
                self.assertEqual(re.split(r"  +", lines[1].strip()), heading)
                self.assertIn(row, [re.split(r"  +", line.strip()) for line in lines])
                # a choice's options one a line below each other, under its column
                option = lines[1].index(heading[-1])
                options = [line[option:].strip() for line in lines if line.startswith(" " * option) and line.strip()]
                self.assertIn("cr4_20 (4 – 20 mA)", options)
        with_variant = run("fields", "ra9202", "ZUREZI-RIZ-ERI")
        self.assertEqual(with_variant.returncode, 0, with_variant.stderr)
        self.assertIn("tagCh1", with_variant.stdout)

    def test_a_misspelt_device_variant_block_or_field_is_answered_with_the_nearest_names(self):
        variants = ("ZUREZI-RIZ-ERI, ZARADE-RAR-IVE-ZOD, ZADADO-DIV-ERO-RUR, DAZEZE-2RUZ-2EVO, "
                    "ZADUDI-2DOZ-2OZU-ZAZ, DAZAVE-2VED-2AVO-VAD")
        template = self.configuration_file("ve3114")
        no_port = str(self.dir / "no-such-port")
        cases = [
            (["fields", "rozoviz"], "unknown device 'rozoviz'; did you mean 'rozOviz'?"),
            (["description", "ve3115"], "unknown device 've3115'; did you mean 've3114'?"),
            (["read", "--port", no_port, "--device", "RA9202"], "unknown device 'RA9202'; did you mean 'ra9202'?"),
            (["fields", "xyz"], "unknown device 'xyz'; known devices: ve3114, ra9202, rozOviz"),
            (["fields", "ra9202"], "ra9202 needs a variant: " + variants),
            (["factory-config", "ra9202", "ZADUDI"], "ra9202 has no variant 'ZADUDI'; did you mean 'ZADUDI-2DOZ-2OZU-ZAZ'?"),
            (["fields", "ra9202", "nothing"], "ra9202 has no variant 'nothing'; known variants: " + variants),
            (["fields", "rozOviz", "x"], "rozOviz has no variants, got 'x'"),
            (["apply", str(template), "--port", no_port, "--no-backup", "--set", "tagTxt=A"],
             "--set: ve3114 has no field 'tagTxt'; did you mean 'tagText'?"),
            (["apply", str(template), "--port", no_port, "--no-backup", "--block", "confg", "--set", "tagText=A"],
             "--set: ve3114 has no block 'confg'; did you mean 'config'?"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args, env=self.env)
                self.assertEqual((result.returncode, result.stderr), (1, f"qelva: {message}\n"))

    def test_version_names_the_program_its_version_and_build(self):
        version = re.search(r"project\(qelva VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
        printed = run("--version")
        self.assertEqual(printed.returncode, 0, printed.stderr)
        self.assertRegex(printed.stdout, rf"^qelva {re.escape(version)} \(build [0-9a-z]+\)\n$")
        if not DESKTOP:
            self.skipTest("qelva-desktop is not part of this build")
        # Printed and done without a window: no display is needed.
        bare = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        desktop = subprocess.run([DESKTOP, "--version"], capture_output=True, text=True, env=bare, timeout=60)
        self.assertEqual(desktop.returncode, 0, desktop.stderr)
        build = printed.stdout.split("(build ")[1]
        self.assertEqual(desktop.stdout, f"QELVA Konfiguration {version} (build {build}")

    def test_apply_makes_a_missing_backup_folder_private_and_refuses_a_name_that_is_no_folder(self):
        port = self.sim(SOURCE / "docs" / "captures" / "ra9202-1ch.txt").path
        config = self.configuration_file("ra9202", "ZUREZI-RIZ-ERI", {"config": {"tagCh1": "FT-8"}})
        backups = self.dir / "line" / "backups"
        applied, summary = self.apply(config, "--port", port, "--backup-dir", backups, "--yes")
        self.assertEqual(applied.returncode, 0, applied.stdout + applied.stderr)
        for folder in (backups, backups.parent):
            self.assertEqual(folder.stat().st_mode & 0o777, 0o700, folder)
        self.assertEqual(len(list(backups.iterdir())), 1)

        taken = self.dir / "taken"
        taken.write_text("")
        refused, summary = self.apply(config, "--port", port, "--backup-dir", taken, "--yes")
        self.assertEqual((refused.returncode, refused.stderr), (1, f"qelva: backup folder {taken} is not a folder\n"))

    def test_live_identifies_the_device_when_no_device_is_named(self):
        for capture, device in (("ve3114.txt", "ve3114"), ("ra9202-1ch.txt", "ra9202"),
                                ("rozoviz-password.txt", "rozOviz")):
            with self.subTest(capture=capture):
                sim = self.sim(SOURCE / "docs" / "captures" / capture)
                live = run("live", "--port", sim.path, "--count", "2", "--interval-ms", "0", "--json", env=self.env)
                self.assertEqual(live.returncode, 0, live.stderr)
                readings = [json.loads(line) for line in live.stdout.splitlines()]
                self.assertEqual([r["device"] for r in readings], [device, device])
                sim.stop()

    # --- for people: tables in either language -------------------------------------

    def test_ports_identify_read_and_live_print_tables_in_the_language_asked_for(self):
        sim = self.sim(SOURCE / "docs" / "captures" / "ve3114.txt")
        # command, --lang, what the table must show
        cases = [
            (["ports"], "en", [r"Port +USB ids +Serial number +Product +UPL410", re.escape(sim.path) + r" .* yes"]),
            (["ports"], "de", [r"Anschluss +USB-Kennung +Seriennummer +Produkt +UPL410", re.escape(sim.path) + r" .* ja"]),
            (["identify", "--port", sim.path], "en", [r"^  Device type +ve3114$"]),
            (["identify", "--port", sim.path], "de", [r"^  Gerätetyp +ve3114$"]),
            (["read", "--port", sim.path], "en", [r"^  Serial number +230314117$", r"^  Tag +TT4711$",
                                                   r"^  Parameter +Value$", r"Temperature at output 0 % +-50\.0 °C"]),
            (["read", "--port", sim.path], "de", [r"^  Seriennummer +230314117$", r"^  Parameter +Wert$",
                                                   r"Temperatur bei Ausgang 0 % +-50,0 °C"]),
            (["live", "--port", sim.path, "--count", "2", "--interval-ms", "0"], "de",
             [r"^  Zeit \(UTC\) +.* Prozentwert \(%\)", r"^  \d{4}-\d\d-\d\dT[\d:.]+Z +\d+ +-?\d+,\d\d % "]),
        ]
        for args, lang, shown in cases:
            with self.subTest(command=args[0], lang=lang):
                result = run(*args, "--lang", lang, env=self.env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertFalse(result.stdout.startswith(("{", "[")), result.stdout)
                for pattern in shown:
                    self.assertRegex(result.stdout, re.compile(pattern, re.M))
        # a group heading as the page names it, its rows beneath it
        read = run("read", "--port", sim.path, env=self.env).stdout
        self.assertRegex(read, re.compile(r"^\S.*\n  Parameter +Value\n", re.M))
        self.assertEqual(len(run("live", "--port", sim.path, "--count", "2", "--interval-ms", "0",
                                 env=self.env).stdout.splitlines()), 3, "a header, then a row per reading")
        # secrets only on request
        password = self.read_device(sim.path, "ve3114", secrets=True)["blocks"]
        secret = next(str(v) for b in password.values() for k, v in b["fields"].items()
                      if "password" in k.lower() and not isinstance(v, bool))
        self.assertNotIn("Secret values", read)
        shown = run("read", "--port", sim.path, "--secrets", env=self.env).stdout
        self.assertRegex(shown, re.compile(r"^Secret values\n(  .*\n)*  .* +" + re.escape(secret) + "$", re.M))

    def test_with_lang_de_no_english_text_of_the_table_leaks(self):
        """Every word the command line shows comes from the text table: with
        --lang de, none of the English texts it could show appears."""
        table = json.loads((SOURCE / "ui" / "src" / "texts" / "table.json").read_text())
        used = [k for k in table if k.startswith("cli")] + [
            "field", "before", "after", "auto", "damaged", "yes", "no", "serial", "deviceType", "variant", "value",
            "portLabel", "csvTime", "readOnly", "fieldsId", "silOpen", "silLocked", "crcWrong", "tag"]
        english = set()
        for key in used:
            for fragment in re.split(r"\{\w+\}", table[key]["en"]):
                fragment = fragment.strip(" :,()")
                if fragment and fragment not in table[key]["de"]:
                    english.add(fragment)
        self.assertIn("written and verified", english)

        capture = SOURCE / "docs" / "captures" / "ve3114.txt"
        port = self.sim(capture).path
        config = self.configuration_file("ve3114", changes={"config": {"tagText": "FT-1", "aOutLo": -405}})
        backups = self.dir / "sicherungen"
        de = ["--lang", "de"]
        outputs = []

        def shown(*args, stdin=None):
            result = subprocess.run([QELVA, *map(str, args), *de], capture_output=True, text=True, env=self.env,
                                    timeout=300, stdin=stdin)
            self.assertIn(result.returncode, (0, 3, 4), result.stdout + result.stderr)
            outputs.append((args[0], result.stdout + result.stderr))
            return result

        shown("ports")
        shown("identify", "--port", port)
        shown("read", "--port", port, "--secrets")
        shown("live", "--port", port, "--count", "1", "--interval-ms", "0")
        shown("plan", "--port", port, "--device", "ve3114", "--block", "config", "--set", "contrast=3")
        shown("diff", config, "--port", port)
        shown("apply", config, "--port", port, "--backup-dir", backups, stdin=subprocess.DEVNULL)  # declined
        shown("apply", config, "--port", port, "--backup-dir", backups, "--yes")
        shown("apply", config, "--port", port, "--backup-dir", backups, "--yes")  # nothing to write
        shown("diff", config, "--port", port)
        shown("write", "--port", port, "--device", "ve3114", "--block", "config", "--set", "contrast=3",
              "--no-backup", "--yes")
        backup = next(backups.iterdir())
        shown("restore", backup, "--port", port, "--backup-dir", backups, "--yes")
        shown("restore", backup, "--port", port, "--no-backup", "--yes")  # held already
        self.assertIn("geschrieben und geprüft", "".join(text for _, text in outputs))
        for command, text in outputs:
            # Summary lines are for scripts; option names and telegrams are no words.
            words = "\n".join(line for line in text.splitlines() if not line.startswith("{"))
            words = re.sub(r"--[\w-]+|/\S+", "", words)
            for fragment in english:
                pattern = r"\b" + re.escape(fragment) + r"\b"
                with self.subTest(command=command, english=fragment):
                    self.assertNotRegex(words, pattern)

    # --- the production log -------------------------------------------------------

    def test_every_apply_restore_and_write_ends_with_one_complete_log_line(self):
        """One JSON line per run, whatever became of it: when, by which
        program, on which port, for which device, its tags as left by a write
        (read back) and the result with the exit status."""
        capture = SOURCE / "docs" / "captures" / "ve3114.txt"
        port = self.sim(capture).path
        config = self.configuration_file("ve3114", changes={"config": {"tagText": "FT-1"}})
        other = self.configuration_file("rozOviz", name="other.json")
        backups = self.dir / "backups"
        taken = self.dir / "taken"
        taken.write_text("a file, not a folder")
        version = run("--version").stdout
        # name, command line, result, exit status, serial, tags and whose they are
        cases = [
            ("apply refused: no folder", ["apply", config, "--backup-dir", taken, "--yes"],
             "refused", 1, None, [], None),
            ("apply refused: usage", ["apply", config], "refused", 1, None, [], None),
            ("apply refused: another type", ["apply", other, "--no-backup", "--yes"],
             "refused", 1, "230314117", ["TT4711"], "found"),
            ("apply declined", ["apply", config, "--no-backup"], "declined", 4, "230314117", ["TT4711"], "found"),
            ("apply written", ["apply", config, "--backup-dir", backups, "--yes"],
             "written", 0, "230314117", ["FT-1"], "left"),
            ("apply unchanged", ["apply", config, "--no-backup", "--yes"],
             "unchanged", 0, "230314117", ["FT-1"], "found"),
            ("write written", ["write", "--device", "ve3114", "--block", "config", "--set", "tagText=FT-2",
                               "--no-backup", "--yes"], "written", 0, "230314117", ["FT-2"], "left"),
            ("write refused: misspelt device", ["write", "--device", "ve3141", "--block", "config", "--set",
                                                 "tagText=FT-3", "--no-backup", "--yes"], "refused", 1, None, [], None),
            ("write refused: no backup said", ["write", "--device", "ve3114", "--block", "config", "--set",
                                               "tagText=FT-3"], "refused", 1, None, [], None),
            ("restore refused: a folder", ["restore", backups, "--no-backup", "--yes"], "refused", 1, None, [], None),
            ("restore written", ["restore", "BACKUP", "--no-backup", "--yes"],
             "written", 0, "230314117", ["TT4711"], "left"),
        ]
        for name, args, result, status, serial, tags, tags_of in cases:
            with self.subTest(name):
                if "BACKUP" in args:
                    args[args.index("BACKUP")] = next(backups.iterdir())
                done = subprocess.run([QELVA, *map(str, args), "--port", port], capture_output=True, text=True,
                                      env=self.env, timeout=300, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
                self.assertEqual(len(lines), 1, done.stdout)
                self.assertEqual(done.stdout.splitlines()[-1], lines[0], "the summary is the last line")
                line = json.loads(lines[0])
                self.assertRegex(line["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
                self.assertLess(abs(time.time() - time.mktime(time.strptime(line["time"], "%Y-%m-%dT%H:%M:%SZ"))
                                    + time.timezone), 120)
                self.assertEqual(f"qelva {line['version']} (build {line['build']})\n", version)
                self.assertEqual((line["command"], line["port"]), (args[0], port))
                self.assertEqual((line["result"], line["status"], line["serial"], line["tags"], line["tagsAsOf"]),
                                 (result, status, serial, tags, tags_of))
                if result == "refused":
                    self.assertTrue(line["error"]["message"], line)
                    self.assertIn(line["error"]["message"], done.stderr)

    def test_description_prints_the_built_in_file_unchanged(self):
        result = run("description", "rozOviz")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, (SOURCE / "engine" / "devices" / "rozoviz.json").read_text())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--desktop", default="")
    known, rest = parser.parse_known_args()
    QELVA = known.qelva
    DESKTOP = known.desktop
    SOURCE = Path(known.source)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
