#!/usr/bin/python3
"""End-to-end runs of one built Windows saver under Wine.

Each group of tests gets its own Xvfb display and its own Wine prefix under a temporary directory,
both removed at its end. The prefix shows a Wine virtual desktop (1024x768) with a known wallpaper, so
that the saver's picture of the screen is known and screenshots of the X root show what the saver
draws. A console program is kept running meanwhile, so that the desktop stays up between runs.
Every wait follows a condition with a generous bound (a loaded machine makes Wine slow, never
wrong), the desktop's start is retried, and progress lines ("progress: ...") go to stderr.

  wine_test.py SAVER.scr [--linux-host build/linux/zorvan] [--screenshots DIR] [unittest options]

With --linux-host, screenshots of the running saver are compared with the frames that the Linux
headless host renders for the same wallpaper and each second that the start may have seeded.
With --screenshots, pictures of the About box and of the running saver are written to DIR.
"""
import hashlib
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

WIDTH, HEIGHT = 1024, 768
SAVER = None
LINUX_HOST = None
SCREENSHOTS = None

# Exit codes as the shell sees them.
EXIT_SAVED, EXIT_ABOUT_OK, EXIT_REFUSED = 0, 1, 255

# Seconds to wait for what must happen. Waits end as soon as their condition holds, so a generous
# bound costs nothing on a quiet machine and keeps a loaded one from failing.
PATIENCE = 60
# Wine's desktop is started this many times before the run gives up, each given DESKTOP_PATIENCE.
DESKTOP_ATTEMPTS, DESKTOP_PATIENCE = 3, 120
# The saver's frames compared with the Linux host's: long enough to cover the time in which
# screenshots are taken (ticks of 30 ms).
HOST_TICKS = 1200

STARTED = time.monotonic()


def progress(message):
    """A line that says how far the run has come, at once (the output may be a pipe)."""
    print(f"progress: {message} ({time.monotonic() - STARTED:.0f} s)", file=sys.stderr,
          flush=True)


def wallpaper_pixels():
    """The wallpaper, RGB, top row first: colour ramps under a checkerboard, so that every row and
    column of the screen looks different and every distortion shows."""
    rows = []
    for y in range(HEIGHT):
        green = y * 255 // (HEIGHT - 1)
        row = bytearray()
        for x in range(WIDTH):
            blue = 200 if (x // 64 + y // 64) % 2 else 0
            row += bytes((x * 255 // (WIDTH - 1), green, blue ^ (x & 0x1F)))
        rows.append(bytes(row))
    return rows


def write_bmp(path, rows):
    """A 24-bit bottom-up BMP."""
    data = b"".join(bytes(row[i + 2 - 2 * (i % 3)] for i in range(len(row)))  # RGB to BGR
                    for row in reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as bmp:
        bmp.write(header + info + data)


def write_png(path, rows):
    """An 8-bit RGB PNG."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def wait_for(predicate, timeout, interval=0.1):
    """Polls predicate until it gives a true value, which is returned; None after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


class WineSession:
    """The private X display and Wine prefix of this run."""

    def __init__(self, saver):
        self.directory = tempfile.mkdtemp(prefix="zorvan-wine-")
        self.xvfb = None
        self.keeper = None
        try:
            self._start(saver)
        except BaseException:
            self.close()
            raise

    def start_display(self):
        """A new Xvfb on a free display number, its messages kept in xvfb.log."""
        read_end, write_end = os.pipe()
        with open(os.path.join(self.directory, "xvfb.log"), "ab") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                 "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                stderr=log)
        os.close(write_end)
        # Xvfb writes the number and then the line's end, in two writes; the pipe stays open
        # until both have come, for a write into a closed pipe is fatal to Xvfb.
        text, deadline = b"", time.monotonic() + PATIENCE
        while b"\n" not in text:
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            text += chunk
        os.close(read_end)
        number = text.decode().strip() if text.endswith(b"\n") else ""
        if not number:
            raise RuntimeError("Xvfb did not start: " + self.display_log())
        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        progress(f"Xvfb on {self.display}")

    def display_ended(self):
        """Whether our X server is gone: its display number may then be another's."""
        return self.xvfb is None or self.xvfb.poll() is not None

    def display_log(self):
        with open(os.path.join(self.directory, "xvfb.log"), errors="replace") as log:
            lines = log.read().strip().splitlines()
        return lines[-1] if lines else "no message"

    def _start(self, saver):
        prefix = os.path.join(self.directory, "prefix")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("WINEARCH", None)
        self.start_display()
        # The first run after Wine is installed builds its font cache too: minutes on a busy machine.
        for attempt in range(1, DESKTOP_ATTEMPTS + 1):
            try:
                self.run(["wineboot", "--init"], timeout=900)
                self.run(["wineserver", "-w"], timeout=900)
                break
            except subprocess.CalledProcessError:
                if not self.display_ended() or attempt == DESKTOP_ATTEMPTS:
                    raise
                progress(f"the X server on {self.display} ended while the prefix was made "
                         f"({self.display_log()}); starting another")
                self.start_display()
        progress("Wine prefix made")

        self.wallpaper = wallpaper_pixels()
        self.wallpaper_rgb = b"".join(self.wallpaper)
        write_bmp(os.path.join(prefix, "drive_c", "wallpaper.bmp"), self.wallpaper)
        self.wallpaper_png = os.path.join(self.directory, "wallpaper.png")
        write_png(self.wallpaper_png, self.wallpaper)
        settings = os.path.join(self.directory, "desktop.reg")
        with open(settings, "w") as reg:
            reg.write("REGEDIT4\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n\"Desktop\"=\"Default\"\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"
                      f"\"Default\"=\"{WIDTH}x{HEIGHT}\"\n\n"
                      "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                      "\"Wallpaper\"=\"C:\\\\wallpaper.bmp\"\n")
        self.run(["wine", "reg", "import", settings], timeout=300)
        self.run(["wineserver", "-w"], timeout=300)

        # Started as .exe: Wine then runs it directly instead of through its start program.
        self.saver = os.path.join(self.directory, "zorvan.exe")
        shutil.copyfile(saver, self.saver)

        for attempt in range(1, DESKTOP_ATTEMPTS + 1):
            if self.display_ended():
                progress(f"the X server on {self.display} ended ({self.display_log()}); "
                         f"starting another")
                self.start_display()
            self.keeper = subprocess.Popen(["wine", "cmd.exe"], env=self.env,
                                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            wait_for(lambda: self.display_ended() or self.shows_wallpaper(), DESKTOP_PATIENCE,
                     0.25)
            if not self.display_ended() and self.shows_wallpaper():
                progress(f"Wine desktop up (attempt {attempt})")
                return
            progress(f"Wine desktop not up (attempt {attempt}): {self.describe_screen()}")
            self.stop_wine()
        raise RuntimeError(f"the Wine desktop with the wallpaper did not come up in "
                           f"{DESKTOP_ATTEMPTS} attempts of {DESKTOP_PATIENCE} s")

    def end_keeper(self):
        """Ends the console program that keeps Wine's desktop up, if it runs."""
        if self.keeper:
            self.keeper.stdin.close()
            try:
                self.keeper.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait()
            self.keeper = None

    def stop_wine(self):
        """Ends the console program and every Wine process of the prefix."""
        self.end_keeper()
        for command in (["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(command, env=self.env, timeout=PATIENCE, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def describe_screen(self):
        """What the screen shows instead of the wallpaper, in a few words."""
        if self.display_ended():
            return f"the X server on {self.display} ended ({self.display_log()})"
        try:
            pixels = self.screen()
        except RuntimeError as error:
            return str(error)
        if pixels == bytes(len(pixels)):
            return "the screen is black"
        same = sum(1 for a, b in zip(pixels[::3], self.wallpaper_rgb[::3]) if a == b)
        return f"{100 * same // max(1, len(pixels) // 3)}% of the screen shows the wallpaper"

    def run(self, command, timeout):
        subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout, check=True)

    def screen(self):
        """The X root's pixels, RGB, top row first. A grab by Wine while its desktop starts can
        make one reading fail, so a few are tried."""
        for attempt in range(10):
            if self.display_ended():
                raise RuntimeError(f"the X server on {self.display} ended "
                                   f"({self.display_log()})")
            result = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                    env=self.env, capture_output=True, timeout=PATIENCE)
            if result.returncode == 0:
                return result.stdout
            time.sleep(0.2)
        raise RuntimeError("cannot read the X screen: " + result.stderr.decode(errors="replace"))

    def shows_wallpaper(self):
        try:
            return self.screen() == self.wallpaper_rgb
        except RuntimeError:
            return False

    def save_screen(self, pixels, path, crop=None, scale=None):
        command = ["convert", "-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgb:-"]
        if crop:
            left, top, right, bottom = crop
            command += ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
        if scale:
            command += ["-resize", scale]
        subprocess.run(command + [path], input=pixels, check=True, timeout=30)

    def xdotool(self, *arguments):
        if self.display_ended():
            raise RuntimeError(f"the X server on {self.display} ended ({self.display_log()})")
        self.run(["xdotool", *arguments], timeout=PATIENCE)

    def start(self, *arguments):
        return SaverProcess(self, arguments)

    def close(self):
        self.end_keeper()
        if getattr(self, "env", None):
            try:
                self.run(["wineserver", "-w"], timeout=30)
            except (subprocess.SubprocessError, OSError):
                subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=20)
        shutil.rmtree(self.directory, ignore_errors=True)


class SaverProcess:
    """One start of the saver with the given command line."""

    def __init__(self, session, arguments):
        self.process = subprocess.Popen(["wine", session.saver, *arguments], env=session.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def exit_code(self, timeout=PATIENCE):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.running():
            self.process.kill()
            self.process.wait()


class WineTest(unittest.TestCase):
    """Each group of tests runs in a display and a prefix of its own."""

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession(SAVER)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.assertTrue(wait_for(self.session.shows_wallpaper, PATIENCE),
                        "the desktop does not show the bare wallpaper before the test")

    def start(self, *arguments):
        saver = self.session.start(*arguments)
        self.addCleanup(saver.stop)
        return saver

    def changed_screen(self, timeout=PATIENCE):
        """The screen once it no longer shows the bare wallpaper and has held still for a moment
        (a box that has been drawn); None if nothing changed."""
        def settled():
            first = self.session.screen()
            if first == self.session.wallpaper_rgb:
                return None
            time.sleep(0.3)
            second = self.session.screen()
            return second if second == first else None
        return wait_for(settled, timeout)

    def saver_screen(self, timeout=PATIENCE):
        """The screen once the saver's window shows anything but the bare wallpaper."""
        return wait_for(lambda: (lambda s: s if s != self.session.wallpaper_rgb else None)(
            self.session.screen()), timeout, 0.05)

    def assertEndsWith(self, saver, code, timeout=PATIENCE):
        self.assertEqual(saver.exit_code(timeout), code)


class RefusedRequestTest(WineTest):
    def test_refused_requests_end_with_minus_one_and_show_nothing(self):
        cases = [
            ["/x"],            # no such request
            ["-q"],
            ["/a"],            # changing the password is for the Windows 95 family only
            ["/p", "12345"],   # no such window
            ["/p"],            # no window given
            ["/l", "0"],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                saver = self.start(*arguments)
                self.assertEndsWith(saver, EXIT_REFUSED)
                self.assertTrue(self.session.shows_wallpaper())


class AboutBoxTest(WineTest):
    def about_box(self, screen):
        """The bounds of what differs from the wallpaper: left, top, right, bottom."""
        wallpaper = self.session.wallpaper_rgb
        stride = WIDTH * 3
        rows = [y for y in range(HEIGHT)
                if screen[y * stride:(y + 1) * stride] != wallpaper[y * stride:(y + 1) * stride]]
        columns = [x for x in range(WIDTH) if any(
            screen[y * stride + 3 * x:y * stride + 3 * x + 3] !=
            wallpaper[y * stride + 3 * x:y * stride + 3 * x + 3] for y in rows[::2])]
        return min(columns), rows[0], max(columns) + 1, rows[-1] + 1

    def dark_row_groups(self, screen, left, top, right, bottom):
        """Runs of rows that hold dark (text) pixels within the given area; a run may skip one
        row, as a comma's tail does."""
        groups = []
        for y in range(top, bottom):
            line = screen[y * WIDTH * 3 + left * 3:y * WIDTH * 3 + right * 3]
            dark = any(sum(line[i:i + 3]) < 3 * 100 for i in range(0, len(line), 3))
            if dark and groups and groups[-1][1] >= y - 1:
                groups[-1][1] = y + 1
            elif dark:
                groups.append([y, y + 1])
        return groups

    def check_about_box(self, screen):
        left, top, right, bottom = self.about_box(screen)
        width, height = right - left, bottom - top
        # 145 x 86 dialog units with a caption: wider than high, centred on the screen.
        self.assertTrue(180 <= width <= 400 and 110 <= height <= 300, (width, height))
        self.assertGreater(width, height)
        self.assertLessEqual(abs((left + right) - WIDTH), 2)
        self.assertLessEqual(abs((top + bottom) - HEIGHT), 2)
        # The client area's left part (left of the OK button, which starts at 88 of 145 units)
        # holds the About text: the title, an empty line, then the two lines of the notice.
        caption = height * 16 // 100
        text_right = left + width * 55 // 100
        lines = self.dark_row_groups(screen, left + 4, top + caption, text_right, bottom - 4)
        self.assertEqual(len(lines), 3, lines)
        title_gap, notice_gap = lines[1][0] - lines[0][1], lines[2][0] - lines[1][1]
        self.assertGreater(title_gap, 2 * notice_gap + 4, lines)
        # The OK button, right and low.
        button = self.dark_row_groups(screen, left + width * 62 // 100, top + height * 70 // 100,
                                      right - 4, bottom - 4)
        self.assertTrue(button, "no OK button")
        return left, top, right, bottom

    def test_configure_requests_show_the_about_box_that_only_ok_closes(self):
        # An owner that names no window (12345 is none), or no owner after ':': the box is owned
        # by the window in front instead, as for "/c" alone, and still shows.
        cases = [["/c"], [], ["-C"], ["/c:0"], ["/c:12345"], ["/c:"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                saver = self.start(*arguments)
                screen = self.changed_screen()
                self.assertIsNotNone(screen, "no About box")
                bounds = self.check_about_box(screen)
                if SCREENSHOTS and arguments == ["/c"]:
                    self.session.save_screen(screen, os.path.join(SCREENSHOTS, "about-box.png"),
                                             crop=bounds)
                # Escape is IDCANCEL, which the box ignores; it has no close box either.
                self.session.xdotool("key", "Escape")
                time.sleep(0.7)
                self.assertTrue(saver.running())
                self.assertEqual(self.session.screen(), screen)
                # Enter presses the default button, OK.
                self.session.xdotool("key", "Return")
                self.assertEndsWith(saver, EXIT_ABOUT_OK)
                self.assertTrue(wait_for(self.session.shows_wallpaper, PATIENCE))


class SaverTest(WineTest):
    def start_saver(self):
        saver = self.start("/s")
        screen = self.saver_screen()
        self.assertIsNotNone(screen, "the saver's window did not come up")
        self.assertTrue(saver.running())
        return saver, screen

    def test_small_pointer_move_keeps_it_large_one_ends_it(self):
        saver, _ = self.start_saver()
        time.sleep(0.5)
        if SCREENSHOTS:
            self.session.save_screen(self.session.screen(),
                                     os.path.join(SCREENSHOTS, "saver.png"), scale="50%")
        self.session.xdotool("mousemove_relative", "--", "3", "0")
        time.sleep(1.0)
        self.assertTrue(saver.running(), "a 3-pixel move ended the saver")
        self.session.xdotool("mousemove_relative", "--", "-20", "0")
        self.assertEndsWith(saver, EXIT_SAVED)
        self.assertTrue(wait_for(self.session.shows_wallpaper, PATIENCE))

    def test_input_ends_it(self):
        cases = [["key", "a"], ["key", "space"], ["key", "Shift_L"], ["click", "1"],
                 ["click", "3"]]
        for action in cases:
            with self.subTest(action=action):
                saver, _ = self.start_saver()
                time.sleep(0.3)
                self.session.xdotool(*action)
                self.assertEndsWith(saver, EXIT_SAVED)
                self.assertTrue(wait_for(self.session.shows_wallpaper, PATIENCE))

    def test_second_start_adds_no_second_saver(self):
        first, _ = self.start_saver()
        second = self.start("/s")
        self.assertEqual(second.exit_code(), EXIT_SAVED, "a second saver kept running")
        self.assertTrue(first.running())
        self.assertNotEqual(self.session.screen(), self.session.wallpaper_rgb)
        self.session.xdotool("key", "a")
        self.assertEndsWith(first, EXIT_SAVED)
        self.assertTrue(wait_for(self.session.shows_wallpaper, PATIENCE))

    def test_frames_are_those_of_the_linux_host(self):
        if not LINUX_HOST:
            self.skipTest("no Linux headless host given (--linux-host)")
        # The saver captures what the screen shows: the wallpaper alone, once an earlier test's
        # windows are gone.
        self.assertTrue(wait_for(self.session.shows_wallpaper, PATIENCE),
                        "the desktop did not come back")
        before = int(time.time())
        saver, first_screen = self.start_saver()
        after = int(time.time())
        # The window is black until its first paint, which a slow start (Wine's first run on a
        # machine, a loaded one) puts off: screenshots are taken until a few show more than black,
        # within the run's first HOST_TICKS ticks.
        black = bytes(WIDTH * HEIGHT * 3)
        started = time.monotonic()
        screens = [first_screen]
        while (sum(screen != black for screen in screens) < 6 and
               time.monotonic() - started < HOST_TICKS * 0.03 * 0.75):
            screens.append(self.session.screen())
            time.sleep(0.1)
        self.assertTrue(saver.running(), "the saver ended by itself")
        self.session.xdotool("key", "a")
        self.assertEndsWith(saver, EXIT_SAVED)

        # The saver seeds its draws with the calendar second of its start, which lies between the
        # two readings; each of those seconds gives one run of frames.
        frames = set()
        for seed in range(before, after + 1):
            frames |= set(host_frames(self.session.wallpaper_png, seed, ticks=HOST_TICKS))
        # A black screen says nothing (the window before its first paint); a screenshot may also
        # catch the window between two paints. One whole picture that is a frame suffices.
        pictures = [screen for screen in screens if screen != black]
        self.assertTrue(pictures, "the saver showed nothing but black")
        matches = [screen_digest(screen) in frames for screen in pictures]
        self.assertTrue(any(matches), f"no screenshot is a frame of the Linux host for the "
                        f"seconds {before} to {after}: {matches}")


def host_frames(wallpaper, seed, ticks):
    """Digests of the frames that the Linux headless host presents, one per tick."""
    output = subprocess.run([LINUX_HOST, "--headless", "--screen", wallpaper, "--time", str(seed),
                             "--ticks", str(ticks), "--digest", "/s"],
                            capture_output=True, text=True, check=True, timeout=600).stdout
    return [line.split()[-1] for line in output.splitlines() if line.strip()]


def screen_digest(rgb):
    """A screenshot's digest in the form that the Linux host prints for a frame: SHA-256 of the
    rows top first, three bytes red, green, blue a pixel."""
    return hashlib.sha256(rgb).hexdigest()


if __name__ == "__main__":
    options = []
    arguments = iter(sys.argv[1:])
    for argument in arguments:
        if argument == "--linux-host":
            LINUX_HOST = os.path.abspath(next(arguments))
        elif argument == "--screenshots":
            SCREENSHOTS = os.path.abspath(next(arguments))
            os.makedirs(SCREENSHOTS, exist_ok=True)
        elif SAVER or argument.startswith("-"):
            options.append(argument)  # unittest's: options and names of tests
        else:
            SAVER = os.path.abspath(argument)
    if not SAVER:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], "-v"] + options)
