#!/usr/bin/env python3
"""The saver under a hostile Wayland compositor (tests/support/hostile_compositor.py), and on a
compositor without screencopy under a KWin screenshot service that describes pictures of any size
(tests/support/kwin/fake_kwin_screenshot.c, on a session bus of the test's own): each case ends
with its exit code and at most one line on stderr, escaped, within a bounded peak of memory, and
without a sanitizer's report.
    hostile_wayland_test.py ZORVAN [FAKE_KWIN_SCREENSHOT]
"""

import os
import re
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass
from typing import Optional

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from hostile_compositor import MINIMAL_KEYMAP, HostileCompositor, Scenario  # noqa: E402

# However slow the machine (a sanitizer build under load), a case ends long before this.
RUN_BOUND_SECONDS = 60
# Peak resident memory that no case may pass: the program's own, with the sanitizers' share; a
# picture of the refused sizes would need gigabytes.
MOST_KILOBYTES = 400 * 1024
PAGE = os.sysconf("SC_PAGE_SIZE")


@dataclass
class Case:
    name: str
    scenario: Scenario
    code: int
    line: Optional[str]  # a pattern that the one line on stderr matches; None: no line at all


def keymap_filling(size: int) -> bytes:
    return MINIMAL_KEYMAP + b" " * (size - len(MINIMAL_KEYMAP))


CASES = [
    Case("a well-behaved compositor: the key ends the saver", Scenario(), 0, None),
    Case(
        "an output of 32767x32767 is refused before its screen is allocated",
        Scenario(output_mode=(32767, 32767)),
        255,
        r"^zorvan: the Wayland outputs make a screen of 32767x32767 pixels, more than the 2048 MiB",
    ),
    Case(
        "a keymap of a whole page without a NUL is read within its size",
        Scenario(keymap=keymap_filling(PAGE)),
        0,
        None,
    ),
    Case(
        "a keymap declared larger than its file is refused, and keys still end the saver",
        Scenario(keymap=keymap_filling(PAGE), keymap_declared=64 * PAGE),
        0,
        r"^zorvan: the compositor's keymap is refused \(it declares %d bytes in a file of %d\)"
        % (64 * PAGE, PAGE),
    ),
    Case(
        "a keymap that is no keymap: xkbcommon's first word on the saver's one line",
        Scenario(keymap=b"xkb_keymap { \x1b[2J this is not one"),
        0,
        r"^zorvan: the compositor's keymap is refused \(xkbcommon cannot compile it; xkbcommon: [^\x00-\x1f]*\)",
    ),
    Case(
        "a configure whose size times the scale passes 32 bits gives no buffer, and no overflow",
        Scenario(output_mode=(64, 48), output_scale=4, configure=(1 << 30, 1 << 30), act_when_configured=True),
        0,
        None,
    ),
    Case(
        "a storm of the largest wheel steps and distances is held, and the key still ends it",
        Scenario(wheel=[(0, 0x7FFFFFFF, 0x7FFFFFFF), (1, -0x80000000, -0x80000000)], wheel_frames=2000),
        0,
        None,
    ),
    Case(
        "a protocol error with control characters in its message: one escaped line",
        Scenario(protocol_error=b"hostile\x1b[2J\x07 message\nzorvan: a second line"),
        255,
        r"^zorvan: the Wayland compositor ended the connection \(protocol error 2 on wl_surface\); "
        r"libwayland: .*hostile\\x1b\[2J\\x07 message$",
    ),
]


@dataclass
class KwinCase:
    name: str
    described: tuple  # width, height, stride, format, bytes sent
    code: int
    line: Optional[str]


KWIN_OUTPUT = Scenario(output_mode=(1280, 720), output_name="Virtual-0", screencopy=False)
KWIN_FAILED = r"^zorvan: KWin's screenshot of the output Virtual-0 failed: "
KWIN_CASES = [
    KwinCase("KWin's picture of the output: read, and the key ends the saver",
             (1280, 720, 5120, 5, 5120 * 720), 0, None),
    KwinCase("rows padded a little: read without their padding",
             (1280, 720, 5184, 5, 5184 * 720), 0, None),
    KwinCase("a stride of 8,000,000 bytes is refused before anything is allocated",
             (1280, 720, 8_000_000, 5, 65536), 2, KWIN_FAILED + r"rows of 8000000 bytes for 1280 pixels$"),
    KwinCase("a stride of 2e9 bytes", (1280, 720, 2_000_000_000, 5, 65536), 2,
             KWIN_FAILED + r"rows of 2000000000 bytes"),
    KwinCase("a picture larger than the output", (32767, 32767, 131068, 5, 65536), 2,
             KWIN_FAILED + r"a picture of 32767x32767 for an output of 1280x720$"),
    KwinCase("a picture cut short", (1280, 720, 5120, 5, 5120 * 700), 2,
             KWIN_FAILED + r"3584000 bytes of a 3686400-byte picture$"),
    KwinCase("more bytes than described", (1280, 720, 5120, 5, 5120 * 720 + 10), 2,
             KWIN_FAILED + r"more than the 3686400 bytes described$"),
    KwinCase("an image format that is not 32-bit", (1280, 720, 3840, 13, 3840 * 720), 2,
             KWIN_FAILED + r"pixels in image format 13, not 32-bit BGRA$"),
]


class SessionBus:
    """A dbus-daemon of the test's own, and the processes started on it; all ended by stop()."""

    def __init__(self):
        self.processes = []
        daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.processes.append(daemon)
        self.address = daemon.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon gave no address")

    def start(self, command):
        """Starts COMMAND on the bus, and waits for its "ready" line; false when it ended first."""
        process = subprocess.Popen(
            command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address))
        self.processes.append(process)
        return process.stdout.readline().strip() == b"ready"

    def stop(self):
        for process in reversed(self.processes):
            process.kill()
            process.wait()
        self.processes = []


def run_saver(program: str, socket_path: str, home: str, bus: Optional[str] = None):
    """Runs the saver on the compositor: its exit code, its stderr, its peak memory (KiB)."""
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_RUNTIME_DIR": home,
        "WAYLAND_DISPLAY": socket_path,
    }
    if bus is not None:
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    child = subprocess.Popen(
        [program, "--time", "1000", "/s"],
        env=environment,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )
    ended = {}

    def reap():
        _, status, usage = os.wait4(child.pid, 0)
        ended["code"] = os.waitstatus_to_exitcode(status)
        ended["kilobytes"] = usage.ru_maxrss
        child.returncode = ended["code"]  # reaped here, not by Popen

    written = []
    reader = threading.Thread(target=lambda: written.append(child.stderr.read()))
    reaper = threading.Thread(target=reap)
    reader.start()
    reaper.start()
    reaper.join(RUN_BOUND_SECONDS)
    timed_out = reaper.is_alive()
    if timed_out:
        child.kill()
        reaper.join()
    reader.join()
    errors = written[0].decode(errors="replace") if written else ""
    return (None, errors, 0) if timed_out else (ended["code"], errors, ended["kilobytes"])


def verdict_of(name, code, errors, kilobytes, expected_code, line_pattern, compositor):
    """Prints the case's verdict; whether it held."""
    lines = errors.splitlines()
    problems = []
    if code is None:
        problems.append("did not end within %d s" % RUN_BOUND_SECONDS)
    elif code != expected_code:
        problems.append("exit %d, not %d" % (code, expected_code))
    if line_pattern is None and lines:
        problems.append("wrote %d line(s), not none" % len(lines))
    if line_pattern is not None and (len(lines) != 1 or not re.search(line_pattern, lines[0])):
        problems.append("wrote %d line(s), not one matching %r" % (len(lines), line_pattern))
    if kilobytes > MOST_KILOBYTES:
        problems.append("peaked at %d KiB" % kilobytes)
    if compositor.error is not None:
        problems.append("the compositor failed: %r" % compositor.error)
    print("%s: %s (exit %s, peak %d KiB)" % (name, "ok" if not problems else "FAIL: " + "; ".join(problems),
                                              code, kilobytes))
    for line in lines[:40] if problems else []:
        print("    | " + line)
    return not problems


def run_case(program, scenario, bus=None):
    with tempfile.TemporaryDirectory(prefix="zorvan-hostile-") as folder:
        os.chmod(folder, 0o700)
        compositor = HostileCompositor(folder, scenario)
        compositor.start()
        try:
            return compositor, run_saver(program, compositor.socket_path, folder, bus)
        finally:
            compositor.stop()


def main() -> int:
    if len(sys.argv) not in (2, 3) or not os.access(sys.argv[1], os.X_OK):
        print("usage: hostile_wayland_test.py ZORVAN [FAKE_KWIN_SCREENSHOT]", file=sys.stderr)
        return 2
    program = sys.argv[1]
    fake_kwin = sys.argv[2] if len(sys.argv) == 3 else None
    failures = cases = 0
    for case in CASES:
        compositor, (code, errors, kilobytes) = run_case(program, case.scenario)
        cases += 1
        failures += not verdict_of(case.name, code, errors, kilobytes, case.code, case.line, compositor)
    for case in KWIN_CASES if fake_kwin else []:
        bus = SessionBus()
        try:
            cases += 1
            if not bus.start([fake_kwin] + [str(value) for value in case.described]):
                print("%s: FAIL: the fake screenshot service did not start" % case.name)
                failures += 1
                continue
            compositor, (code, errors, kilobytes) = run_case(program, KWIN_OUTPUT, bus.address)
            failures += not verdict_of(case.name, code, errors, kilobytes, case.code, case.line,
                                       compositor)
        finally:
            bus.stop()
    print("hostile_wayland: %d of %d cases failed" % (failures, cases) if failures else
          "hostile_wayland: all %d cases passed" % cases)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
