#!/usr/bin/env python3
"""The README's commands, run as they are written there, against `qelva sim`.

The README marks each block a reader may copy with an HTML comment that
renders as nothing (`<!-- readme-test: NAME -->`), and the blocks name the
adapter's port as "$PORT". The test reads the blocks from the README itself,
so a command that changes in the program and not in the README (or the other
way round) fails here. `qelva` is found on PATH, as a technician runs it, through
a small stand-in that notes each run's exit status for the test.

Run: readme_test.py --qelva build/bin/qelva --source . [unittest options]
"""
import argparse
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

QELVA = ""
SOURCE = Path(".")
MARK = re.compile(r"^<!-- readme-test: (.+) -->$")


def readme_blocks(text: str) -> dict:
    """Each marked block by its name: the indented lines after the mark, unindented."""
    blocks = {}
    lines = text.splitlines()
    for i, line in enumerate(lines):
        mark = MARK.match(line)
        if not mark:
            continue
        j = i + 1
        while j < len(lines) and not lines[j].strip():
            j += 1
        body = []
        while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
            body.append(lines[j][4:])
            j += 1
        while body and not body[-1].strip():
            body.pop()
        if not body:
            raise AssertionError(f"README: the mark '{mark.group(1)}' stands before no block")
        blocks[mark.group(1)] = "\n".join(body) + "\n"
    return blocks


class Sim:
    """`qelva sim` serving a capture as the device with `serial`."""

    def __init__(self, capture: Path, serial: str, env: dict):
        self.proc = subprocess.Popen([QELVA, "sim", str(capture), "--serial", serial],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.path = self.proc.stdout.readline().strip()
        if not self.path:
            self.proc.kill()
            raise AssertionError("qelva sim printed no path: " + self.proc.stderr.read())

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.proc.stderr.close()


class Terminal:
    """A shell script run on a terminal of its own, as a technician's: what it
    asks on /dev/tty is read here, and answered with `answer`."""

    def __init__(self, script: str, cwd: Path, env: dict):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execvpe("bash", ["bash", "-c", script], env)
            finally:
                os._exit(127)
        self.seen = b""  # what the terminal showed since the last answer looked for
        self.shown = b""  # all it showed

    def wait_for(self, pattern: bytes, timeout=120) -> re.Match:
        end = time.monotonic() + timeout
        while True:
            found = re.search(pattern, self.seen)
            if found:
                self.seen = self.seen[found.end():]
                return found
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {pattern!r} on the terminal; it shows: {self.seen.decode(errors='replace')}")
            if not self._read(left):
                raise AssertionError(f"the script ended before {pattern!r}: {self.seen.decode(errors='replace')}")

    def answer(self, text: str):
        os.write(self.fd, text.encode())

    def finish(self, timeout=300) -> int:
        end = time.monotonic() + timeout
        while self._read(max(0.1, end - time.monotonic())) and time.monotonic() < end:
            pass
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)

    def _read(self, timeout) -> bool:
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:  # the script ended and closed its terminal
            return False
        self.seen += data
        self.shown += data
        return bool(data)


class ReadmeTest(unittest.TestCase):
    def setUp(self):
        self.blocks = readme_blocks((SOURCE / "README.md").read_text(encoding="utf-8"))
        self.dir = Path(tempfile.mkdtemp(prefix="qelva-readme-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        # `qelva` on PATH: the program, with each run's exit status and arguments noted.
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        self.runs = self.dir / "runs.txt"
        shim = bin_dir / "qelva"
        shim.write_text('#!/bin/sh\n"$QELVA_UNDER_TEST" "$@"\nstatus=$?\n'
                        'printf "%s %s\\n" "$status" "$*" >> "$QELVA_RUNS"\nexit $status\n')
        shim.chmod(0o755)
        # The adapter's port: a name the test points at whichever simulated device is "connected".
        self.port = self.dir / "ttyUSB0"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), PATH=f"{bin_dir}:{os.environ['PATH']}",
                        QELVA_UNDER_TEST=QELVA, QELVA_RUNS=str(self.runs), PORT=str(self.port))
        self.sims = {}

    def tearDown(self):
        for sim in self.sims.values():
            sim.stop()

    def serve(self, *serials):
        for serial in serials:
            self.sims[serial] = Sim(SOURCE / "docs" / "captures" / "ve3114.txt", serial, self.env)

    def connect(self, serial):
        """Puts the device with `serial` on the adapter (or, for one without a simulator, nothing)."""
        self.port.unlink(missing_ok=True)
        self.port.symlink_to(self.sims[serial].path if serial in self.sims else self.dir / "nothing")

    def block(self, name) -> str:
        self.assertIn(name, self.blocks, f"README has no block marked '{name}'")
        return self.blocks[name]

    def script(self, name, cwd: Path) -> subprocess.CompletedProcess:
        return subprocess.run(["bash", "-e", "-c", self.block(name)], cwd=cwd, env=self.env,
                              capture_output=True, text=True, timeout=300)

    def exits(self) -> list:
        """(exit status, command, serial) of each qelva run, in order."""
        out = []
        for line in self.runs.read_text().splitlines():
            status, args = line.split(" ", 1)
            serial = re.search(r"--serial (\S+)", args)
            out.append((int(status), args.split(" ", 1)[0], serial.group(1) if serial else None))
        self.runs.unlink()
        return out

    def read(self, serial) -> dict:
        read = subprocess.run([QELVA, "read", "--port", self.sims[serial].path, "--device", "ve3114", "--json"],
                              capture_output=True, text=True, env=self.env)
        self.assertEqual(read.returncode, 0, read.stderr)
        return json.loads(read.stdout)

    def json_lines(self, log: Path) -> list:
        return [json.loads(line) for line in log.read_text().splitlines() if line.startswith("{")]

    def test_production_line_loop_runs_word_for_word_on_three_devices(self):
        folder = self.dir / "line"
        folder.mkdir()
        made = self.script("line", folder)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(json.loads((folder / "line.json").read_text())["device"], "ve3114")
        self.assertEqual(self.exits(), [(0, "factory-config", None)])

        sheet = self.block("values.csv")
        serials = [row.split(",")[0] for row in sheet.splitlines()[1:]]
        self.assertEqual(len(set(serials)), 3, sheet)
        self.serve(*serials)

        # One device, as the first block shows it: applied, logged, and no difference left.
        self.connect(serials[0])
        (self.dir / "found.json").write_text(json.dumps(self.read(serials[0])))
        single = self.script("apply-diff", folder)
        self.assertEqual(single.returncode, 0, single.stdout + single.stderr)
        self.assertEqual(self.exits(), [(0, "apply", None), (0, "diff", None)])
        self.assertEqual([s["serial"] for s in self.json_lines(folder / "production.log")], [serials[0]])
        self.assertEqual((folder / "backups").stat().st_mode & 0o777, 0o700)
        (folder / "production.log").unlink()

        # The loop over the README's sheet, with one row planted among them that no device can take (a tag of 8
        # characters): refused before its device is touched (none is connected for it), and the line goes on.
        planted = "230314120"
        rows = sheet.splitlines()
        (folder / "values.csv").write_text("\n".join(rows[:3] + [f"{planted},TT-47120,120.5"] + rows[3:]) + "\n")
        order = serials[:2] + [planted] + serials[2:]
        terminal = Terminal(self.block("loop"), folder, self.env)
        for serial in order:
            terminal.wait_for(rb"connect " + serial.encode() + rb", then press Enter ")
            self.connect(serial)
            terminal.answer("\n")
        self.assertEqual(terminal.finish(), 0, terminal.shown.decode(errors="replace"))
        self.assertIn("values.csv row 3: tagText", terminal.shown.decode(errors="replace"))
        self.assertEqual(self.exits(), [(0, "apply", serials[0]), (0, "diff", serials[0]),
                                        (0, "apply", serials[1]), (0, "diff", serials[1]),
                                        (1, "apply", planted),
                                        (0, "apply", serials[2]), (0, "diff", serials[2])])

        # The log: one JSON line for each device, and one for the row refused.
        log = self.json_lines(folder / "production.log")
        self.assertEqual([s["result"] for s in log], ["written", "written", "refused", "written"], log)
        self.assertEqual([log[0]["serial"], log[1]["serial"], log[3]["serial"]], serials)
        self.assertIn("tagText", json.dumps(log[2]))

        # Each device holds its row: the tags as the sheet names them.
        for serial, row in zip(serials, sheet.splitlines()[1:]):
            self.assertEqual(self.read(serial)["blocks"]["config"]["fields"]["tagText"], row.split(",")[1])

        # The README's restore, of the backup the first apply made of the first device, named as the README names it.
        restore = self.block("restore")
        named = re.search(r"qelva restore (\S+)", restore).group(1)
        first = sorted((folder / "backups").iterdir())[0]
        self.assertEqual(first.name[16:], Path(named).name[16:], "the README's backup is named as apply names it")
        shutil.copy(first, folder / named)
        self.connect(serials[0])
        terminal = Terminal(restore, folder, self.env)
        terminal.wait_for(rb"\?")
        terminal.answer("y\n")
        self.assertEqual(terminal.finish(), 0, terminal.shown.decode(errors="replace"))
        self.assertEqual(self.exits(), [(0, "restore", None)])
        # The device is back as it was found.
        back = subprocess.run([QELVA, "diff", str(self.dir / "found.json"), "--port", self.sims[serials[0]].path],
                              capture_output=True, text=True, env=self.env)
        self.assertEqual(back.returncode, 0, back.stdout + back.stderr)

    def test_excerpts_are_what_the_commands_print(self):
        excerpts = {name[len("excerpt of "):]: text for name, text in self.blocks.items()
                    if name.startswith("excerpt of ")}
        self.assertTrue(excerpts, "README marks no excerpt")
        # A command that names "$PORT" reads the device the README shows: the capture as it is.
        self.sims["ve3114"] = Sim(SOURCE / "docs" / "captures" / "ve3114.txt", "230314117", self.env)
        self.connect("ve3114")
        for command, excerpt in excerpts.items():
            with self.subTest(command=command):
                self.assertTrue(command.startswith("qelva "), command)
                result = subprocess.run(["bash", "-c", command], capture_output=True, text=True, env=self.env)
                self.assertEqual(result.returncode, 0, result.stderr)
                printed = [line.rstrip() for line in result.stdout.splitlines()]
                # Every line of the excerpt, in the order printed (an excerpt may leave lines out).
                at = 0
                for line in excerpt.splitlines():
                    if not line.strip():
                        continue
                    self.assertIn(line.rstrip(), printed[at:], f"{command}: the README shows a line it does not print")
                    at = printed.index(line.rstrip(), at) + 1


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--source", required=True)
    known, rest = parser.parse_known_args()
    QELVA = str(Path(known.qelva).resolve())
    SOURCE = Path(known.source).resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
