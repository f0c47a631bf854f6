#!/usr/bin/env python3
"""quorvane.exe and Quorvane.scr under wine, on a real X server.

    e2e.py --case NAME --build BUILD_DIR [--parent PARENT_EXE]

Each case starts an X server of its own (Xvfb, or Xorg's dummy driver for
two monitors) with openbox on a free display, and runs the programs in its
own copy of the build's wine prefix: a prefix has one wine server, which
would otherwise be shared by cases on different displays. Exits with 0 when
the case passes, 1 when it fails and 77 when this machine cannot run it.
Files and logs are left in BUILD_DIR/e2e/NAME.
"""

import argparse
import fractions
import hashlib
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
WINE_RUN = SOURCE / "scripts" / "wine-run"
SKIP = 77

# Colours as the screen shows them.
BLUE = (0, 0, 255)       # the maze's edge
BLACK = (0, 0, 0)        # walls
WHITE = (255, 255, 255)  # passages no mouse has marked yet
RED = (255, 0, 0)        # a mouse's head

BLOCK = 11       # square size after the intro
ZOOM_STEP = 2
ZOOM_IN_LIMIT = 100


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def wait_for(what, probe, timeout, period=0.05):
    """Polls probe until it returns something true, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failed(f"waited {timeout} s for {what}")
        time.sleep(period)


def holds_for(probe, seconds, period=0.1):
    """Whether probe stays true for the given time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not probe():
            return False
        time.sleep(period)
    return bool(probe())


# ---------------------------------------------------------------------------
# Pictures


class Image:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(blob):
        tokens, pos = [], 0
        while len(tokens) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos)
                continue
            end = pos
            while not blob[end:end + 1].isspace():
                end += 1
            tokens.append(blob[pos:end])
            pos = end
        if tokens[0] != b"P6" or tokens[3] != b"255":
            raise Failed(f"not an 8-bit PPM picture: {tokens}")
        width, height = int(tokens[1]), int(tokens[2])
        data = blob[pos + 1:pos + 1 + 3 * width * height]
        if len(data) != 3 * width * height:
            raise Failed("a PPM picture is cut short")
        return Image(width, height, data)

    @staticmethod
    def read(path):
        return Image.from_ppm(tool(["convert", str(path), "-depth", "8", "ppm:-"], binary=True))

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.data[3 * ((y + j) * self.width + x):3 * ((y + j) * self.width + x + width)]
                for j in range(height)]
        return Image(width, height, b"".join(rows))

    def pixels(self, rect=None):
        x0, y0, w, h = rect or (0, 0, self.width, self.height)
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                yield x, y, self.at(x, y)

    def contains(self, colour, rect=None):
        x0, y0, w, h = rect or (0, 0, self.width, self.height)
        needle = bytes(colour)
        for y in range(y0, y0 + h):
            row = self.data[3 * (y * self.width + x0):3 * (y * self.width + x0 + w)]
            start = row.find(needle)
            while start != -1:
                if start % 3 == 0:
                    return True
                start = row.find(needle, start + 1)
        return False

    def bounds_of(self, colour, rect):
        """Bounding box (left, top, right, bottom), inclusive, of the pixels
        of a colour in rect, or None."""
        x0, y0, w, h = rect
        left = top = right = bottom = None
        for x, y, c in self.pixels(rect):
            if c == colour:
                left = x if left is None else min(left, x)
                right = x if right is None else max(right, x)
                top = y if top is None else top
                bottom = y
        return None if left is None else (left, top, right, bottom)

    def __eq__(self, other):
        return isinstance(other, Image) and (self.width, self.height, self.data) == (
            other.width, other.height, other.data)


def tool(argv, env=None, binary=False, timeout=30, check=True):
    done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    if check and done.returncode != 0:
        raise Failed(f"{' '.join(argv)}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout if binary else done.stdout.decode(errors="replace")


# ---------------------------------------------------------------------------
# The maze's geometry, as the view computes it


def round_even(value):
    """Round to nearest, ties to even, of an exact value."""
    return round(fractions.Fraction(value))


def centred_offset(extent, squares, block):
    """Round((q - squares) / 2 * block) with q = extent / block rounded to
    a double and the rest exact."""
    q = fractions.Fraction(extent / block)
    return round_even((q - squares) / 2 * block)


def cell_under(view, x, y):
    block, ox, oy = view
    return round_even(fractions.Fraction(x + 1 - ox, block)), round_even(fractions.Fraction(y + 1 - oy, block))


def zoomed_in(view, cursor):
    """The view after one zoom in with the cursor at a client position: the
    squares grow by ZOOM_STEP and the boundaries after the column and row
    under the cursor stay (one pixel off) where they were."""
    block, ox, oy = view
    if block >= ZOOM_IN_LIMIT:
        return view
    c, r = cell_under(view, *cursor)
    return block + ZOOM_STEP, ox - (2 * c - 1), oy - (2 * r - 1)


def centred_view(client, grid, block=BLOCK):
    return (block, centred_offset(client[0], grid.width, block), centred_offset(client[1], grid.height, block))


def squares(grid, view, client, skip=None):
    """(column, row, points) for every square whose centre lies in the
    client area and outside the rectangle skip; points are its centre and
    those of its corners that lie there too."""
    block, ox, oy = view
    half = block // 2

    def shown(x, y):
        return 0 <= x < client[0] and 0 <= y < client[1] and not (
            skip and skip[0] <= x <= skip[2] and skip[1] <= y <= skip[3])

    for row in range(grid.height):
        top = oy + row * block
        for column in range(grid.width):
            left = ox + column * block
            if not shown(left + half, top + half):
                continue
            corners = [(x, y) for x in (left, left + block - 1) for y in (top, top + block - 1)]
            yield column, row, [(left + half, top + half)] + [p for p in corners if shown(*p)]


def is_trail(colour):
    return colour not in (BLUE, BLACK, WHITE, RED)


def picture_faults(shot, grid, view, skip, running=False):
    """How the client area shot differs from the finished picture grid
    (one pixel a square) shown at view. A finished run shows each square's
    colour, or a red head on a square a mouse stands on; a running one
    shows the edges and walls, and anything else on the passages."""
    faults, checked, heads = [], 0, 0
    for column, row, points in squares(grid, view, (shot.width, shot.height), skip):
        want = grid.at(column, row)
        checked += 1
        heads += shot.at(*points[0]) == RED
        for x, y in points:
            got = shot.at(x, y)
            if running:
                fixed = want in (BLUE, BLACK)
                ok = got == want if fixed else got not in (BLUE, BLACK)
            else:
                ok = got == want or (got == RED and is_trail(want))
            if not ok:
                faults.append(f"square ({column + 1}, {row + 1}) at ({x}, {y}) is {got}, not {want}")
                break
    if checked < 100:
        faults.append(f"only {checked} squares are on the picture")
    if not running and heads > 10:
        faults.append(f"{heads} red heads on a finished picture")
    return faults


def title_box(shot):
    """The title's box, (left, top, right, bottom): an opaque grey box with
    dark text at the top-left corner, a few pixels below the top."""
    background = shot.at(0, 6)
    if not (background[0] == background[1] == background[2]) or background in (WHITE, BLACK):
        return None
    box = shot.bounds_of(background, (0, 0, min(shot.width, 400), min(shot.height, 100)))
    if not box or box[0] != 0 or box[2] < 100 or box[3] - box[1] < 30:
        return None
    dark = sum(1 for _, _, c in shot.pixels((box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1))
               if max(c) < 96)
    return box if dark >= 50 else None


# ---------------------------------------------------------------------------
# The session: an X server, openbox, and a wine prefix of its own

# Openbox gives new windows the focus, and closes the active one (with
# WM_DELETE_WINDOW) on Super+F12, a key wine gives no meaning of its own.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard><keybind key="W-F12"><action name="Close"/></keybind></keyboard>
</openbox_config>
"""

# Xorg's dummy driver: two RandR outputs, DUMMY0 and DUMMY1, that xrandr
# places side by side as two monitors; no input devices (xdotool drives the
# server's own).
XORG_DUMMY_CONF = """Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1440 600
    Modes "800x600"
  EndSubSection
EndSection
"""

# The prefix's programs and libraries are hard-linked into a case's copy:
# wine only reads them. Everything else (the registry, settings files) is
# copied.
LINKED = {".dll", ".exe", ".drv", ".sys", ".ocx", ".acm", ".cpl", ".tlb", ".nls", ".ttf", ".fon", ".msstyles",
          ".ax", ".ds", ".mui", ".com", ".msi", ".mof", ".vxd"}


def copy_prefix(source, target):
    def copy(src, dst):
        if Path(src).suffix.lower() in LINKED:
            try:
                os.link(src, dst)
                return dst
            except OSError:
                pass
        return shutil.copy2(src, dst)

    shutil.copytree(source, target, symlinks=True, copy_function=copy)


def missing_tools(names):
    return [n for n in names if not shutil.which(n)]


class Program:
    """A Windows program running under wine; its output goes to files."""

    def __init__(self, session, name, argv, stdin=False):
        self.name = name
        self.out = session.work / f"{name}.out"
        self.err = session.work / f"{name}.err"
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.process = subprocess.Popen([str(WINE_RUN), "--prefix", str(session.prefix)] + argv,
                                            cwd=session.work, env=session.env, bufsize=0,
                                            stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                                            stdout=subprocess.PIPE if stdin else out, stderr=err)
        session.programs.append(self)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout, what=None):
        """The exit status, once it has ended within timeout."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"{what or self.name} did not end within {timeout} s") from None

    def output(self):
        return self.out.read_text(encoding="utf-8", errors="replace")

    def errors(self):
        return self.err.read_text(encoding="utf-8", errors="replace")

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def read_line(self, timeout):
        """A line of the program's piped output."""
        with selectors.DefaultSelector() as selector:
            selector.register(self.process.stdout, selectors.EVENT_READ)
            if not selector.select(timeout):
                raise Failed(f"{self.name} printed nothing within {timeout} s")
        return self.process.stdout.readline().decode(errors="replace").strip()


class Session:
    def __init__(self, context, server=None, screen=(1024, 768)):
        self.work = context.work
        self.build = context.build
        self.programs = []
        self.servers = []
        self.display = None
        self.prefix = self.work / "prefix"
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "DISPLAY", "LC_"))}
        # Arguments and file names are UTF-8 to wine.
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", WINEDEBUG="-all")
        try:
            self.make_prefix()
            if server == "xvfb":
                self.start_xvfb(screen)
            elif server == "xorg-dummy":
                self.start_xorg_dummy()
            if server:
                self.start_openbox()
        except BaseException:
            self.close()
            raise

    # The build's prefix is made, if it is not there yet, by the script
    # every program of the build runs through; its copy is then ready.
    def make_prefix(self):
        source = self.build / "wine"
        done = subprocess.run([str(WINE_RUN), "--prefix", str(source), str(self.exe("quorvane.exe")), "--version"],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        expect(done.returncode == 0, f"quorvane.exe --version in the build's prefix: status {done.returncode}: "
                                     f"{done.stderr.decode(errors='replace')}")
        copy_prefix(source, self.prefix)

    def exe(self, name):
        return self.build / "win" / name

    def start_server(self, argv, log):
        read, write = os.pipe()
        with open(self.work / log, "wb") as out:
            server = subprocess.Popen(argv[:1] + ["-displayfd", str(write)] + argv[1:], pass_fds=(write,),
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        os.close(write)
        self.servers.append(server)
        number = b""
        deadline = time.monotonic() + 30
        with selectors.DefaultSelector() as selector:
            selector.register(read, selectors.EVENT_READ)
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                if selector.select(deadline - time.monotonic()):
                    chunk = os.read(read, 64)
                    if not chunk:
                        break
                    number += chunk
        os.close(read)
        expect(number.strip().isdigit(), f"{argv[0]} gave no display number; see {self.work / log}")
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def start_xvfb(self, size):
        missing = missing_tools(["Xvfb", "openbox", "xdotool", "xwininfo", "import", "convert"])
        if missing:
            raise Skipped("not installed: " + ", ".join(missing))
        self.start_server(["Xvfb", "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-noreset"],
                          "xvfb.log")

    # Debian's Xorg wrapper lets only root start a server with a
    # configuration of its own outside the console, and on Linux Xorg opens
    # a virtual terminal even when it shares it.
    def start_xorg_dummy(self):
        missing = missing_tools(["Xorg", "xrandr", "openbox", "xdotool", "xwininfo", "import", "convert"])
        if missing:
            raise Skipped("not installed: " + ", ".join(missing))
        if not Path("/usr/lib/xorg/modules/drivers/dummy_drv.so").exists():
            raise Skipped("Xorg's dummy video driver is not installed (xserver-xorg-video-dummy)")
        if os.geteuid() != 0:
            raise Skipped("Xorg with a configuration of its own needs root")
        if not Path("/dev/tty0").exists():
            raise Skipped("Xorg needs a virtual terminal (/dev/tty0), which this machine lacks")
        config = self.work / "xorg.conf"
        config.write_text(XORG_DUMMY_CONF)
        self.start_server(["Xorg", "-config", str(config), "-logfile", str(self.work / "xorg-server.log"),
                           "-noreset", "-nolisten", "tcp", "+extension", "RANDR", "-sharevts", "-novtswitch",
                           "-keeptty"], "xorg.log")

    def start_openbox(self):
        rc = self.work / "openbox-rc.xml"
        rc.write_text(OPENBOX_RC)
        ready = self.work / "openbox-ready"
        with open(self.work / "openbox.log", "wb") as out:
            openbox = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(rc), "--startup",
                                        f"touch {ready}"], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=out, start_new_session=True)
        self.servers.insert(0, openbox)
        wait_for("openbox to start", lambda: ready.exists() or openbox.poll() is not None, 30)
        expect(openbox.poll() is None, "openbox ended at once; see openbox.log")

    def start(self, program, *args, name=None, stdin=False):
        path = program if isinstance(program, Path) else self.exe(program)
        return Program(self, name or path.stem, [str(path)] + [str(a) for a in args], stdin)

    def run(self, program, *args, name=None, timeout=60):
        started = self.start(program, *args, name=name)
        return started.wait(timeout), started.output(), started.errors()

    def tool(self, *argv, check=True):
        return tool(list(argv), env=self.env, check=check)

    def xdotool(self, *args):
        return self.tool("xdotool", *[str(a) for a in args])

    def windows(self, title):
        """The visible X windows with this title."""
        out = self.tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return [int(w) for w in out.split()]

    def window(self, title, timeout=30):
        return wait_for(f"a window \"{title}\"", lambda: self.windows(title), timeout)[0]

    def geometry(self, window):
        """(x, y, width, height) of a window, on the screen."""
        info = self.tool("xwininfo", "-id", str(window))
        values = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            found = re.search(rf"{key}:\s+(-?\d+)", info)
            expect(found, f"xwininfo gave no {key}")
            values[key] = int(found.group(1))
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
                values["Height"])

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window)

    def grab(self, rect=None):
        shot = Image.from_ppm(tool(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                                   env=self.env, binary=True))
        return shot.crop(*rect) if rect else shot

    def settled(self, rect, timeout, accept=lambda shot: True):
        """A grab of rect once two in a row are the same and accepted."""
        last = [None]

        def probe():
            shot = self.grab(rect)
            same = shot == last[0] and accept(shot)
            last[0] = shot
            return shot if same else None

        return wait_for("the screen to settle", probe, timeout, period=0.1)

    def close(self):
        for program in self.programs:
            if program.running():
                program.process.kill()
        if self.prefix.exists():
            env = dict(self.env, WINEPREFIX=str(self.prefix))
            subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=30)
            subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=30)
        for program in self.programs:
            try:
                program.process.wait(10)
            except subprocess.TimeoutExpired:
                pass
        for server in self.servers:
            if server.poll() is None:
                os.killpg(server.pid, signal.SIGTERM)
                try:
                    server.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(server.pid, signal.SIGKILL)
                    server.wait()
        shutil.rmtree(self.prefix, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Grid:
    """The finished picture at one pixel a square, as --render --scale 1
    writes it."""

    def __init__(self, image):
        self.image = image
        self.width, self.height = image.width, image.height

    def at(self, column, row):
        return self.image.at(column, row)


def render_grid(session, seed, size, square=None):
    more = ["--square", square] if square else []
    name = f"render-{seed}-{size[0]}x{size[1]}{f'-{square}' if square else ''}.png"
    status, _, errors = session.run("quorvane.exe", "--render", name, "--size", f"{size[0]}x{size[1]}", "--seed",
                                    seed, "--scale", 1, *more, name="render")
    expect(status == 0, f"--render: status {status}: {errors}")
    return Grid(Image.read(session.work / name))


# ---------------------------------------------------------------------------
# Cases

def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


# (seed, size, scale or None for the default, file name, SHA-256 of the
# Linux build's picture)
RENDERS = [
    (1, "640x480", 1, "one.png", "ce817961aa1ab0923c6c90f27e72edc3e53ea351d3c5f113ba16509b68aa8ceb"),
    (5, "640x480", None, "five.png", "e8b7a9ecebea8f37adce664f61084c904ddb24a3e9fb0135107c2da85982efdc"),
    (42, "1920x1080", None, "full-hd.png", "070f69eb4bd4aa141eeb4fae375d96eb425de60c4861d8a978d6bcbd17d82964"),
    (7, "100x80", 3, "small.png", "fc7631a1bc516446b649c68d5c4b6391c7708cf36b1ee2a9318f92ecc5cd3b57"),
    (18446744073709551615, "333x222", 2, "largest-seed.png",
     "53048d2ac5892aa8a7ec53ebbe4c72c12e1b2cdc6d923da332cb50a11d233bf6"),
    (9, "800x600", 5, "Labyrinth-ÄÖ-迷路.png", "114104cad9fb8d6a178053e4f202dca57bbf0cd7de51fda78e05ed3dcbe2f89f"),
    (3, "1x1", None, "tiny.png", "10bbd22a0006b5a81d434023ab03e610c0a8b89daf9e5d7b07296a9ea3537902"),
    (11, "7680x4320", 1, "largest-size.png", "ea52e7d709006ac0398c2bc22a06fc40ae21ddd240d8d2a29651b22b6e517ed2"),
]
# A render with another square size: the grid a 640x480 window gets with
# squares of 7 pixels, at the default scale.
SQUARE_RENDER = (["--render", "square.png", "--size", "640x480", "--seed", "5", "--square", "7"],
                 "b1f84964e92766118716d799d164fb75c94eb0b97d6419b005b747bfc053458b")

# Command lines the program refuses before it runs: status 2 and one line
# on standard error.
REFUSALS = [
    ("an automatic square without a screen", ["--render", "a.png", "--square", "auto"]),
    ("the null device", ["--render", "NUL.png"]),
    ("the console", ["--render", "CON.png"]),
    ("a serial port", ["--render", "COM1.png"]),
    ("a serial port in a folder", ["--render", "sub\\com9.PNG"]),
    ("a device path", ["--render", "\\\\.\\x.png"]),
    ("a device path with slashes", ["--render", "//./x.png"]),
    ("a directory", ["--render", "d.png"]),
    ("a directory, for --save", ["--window", "640x480", "--save", "d.png"]),
    ("an unknown option", ["--frobnicate"]),
    ("an X11 option", ["--root"]),
    ("a size out of bounds", ["--render", "x.png", "--size", "7681x10"]),
    ("a missing value", ["--seed"]),
]


def case_render(context):
    with Session(context) as session:
        work = session.work
        for seed, size, scale, name, digest in RENDERS:
            args = ["--render", name, "--size", size, "--seed", seed] + (["--scale", scale] if scale else [])
            status, out, errors = session.run("quorvane.exe", *args, name="render")
            expect(status == 0, f"{name}: status {status}: {errors}")
            expect(out == "" and errors == "", f"{name}: printed {out!r} {errors!r}")
            expect(name in os.listdir(work), f"{name} is not in {sorted(os.listdir(work))}")
            expect(sha256(work / name) == digest, f"{name} (seed {seed}, {size}, scale {scale}) differs from "
                                                  "the Linux build's picture")
        args, digest = SQUARE_RENDER
        status, out, errors = session.run("quorvane.exe", *args, name="render")
        expect(status == 0, f"{' '.join(args)}: status {status}: {errors}")
        expect(sha256(work / args[1]) == digest, f"{' '.join(args)} differs from the Linux build's picture")

        (work / "d.png").mkdir()
        (work / "sub").mkdir()
        before = sorted(os.listdir(work))
        for what, args in REFUSALS:
            status, out, errors = session.run("quorvane.exe", *args, name="refused")
            expect(status == 2, f"{what} ({' '.join(args)}): status {status}, not 2")
            expect(out == "", f"{what}: printed {out!r} on standard output")
            expect(errors.endswith("\n") and errors.count("\n") == 1 and errors.startswith("quorvane: "),
                   f"{what}: not one line on standard error: {errors!r}")
        after = sorted(n for n in os.listdir(work) if not n.startswith("refused."))
        expect(after == before, f"refused runs left files behind: {sorted(set(after) - set(before))}")
        expect(os.listdir(work / "d.png") == [] and os.listdir(work / "sub") == [], "a refused run wrote a file")

        status, out, errors = session.run("quorvane.exe", "--help", name="help")
        expect(status == 0 and errors == "", f"--help: status {status}, {errors!r}")
        expect(out.startswith("Usage: quorvane") and "--render <FILE.png>" in out and "--window <WxH>" in out,
               f"--help printed {out!r}")
        expect("--root" not in out and "--window-id" not in out, "--help lists the X11 options")
        status, out, errors = session.run("quorvane.exe", "--version", name="version")
        expect(status == 0 and errors == "", f"--version: status {status}, {errors!r}")
        expect(re.fullmatch(r"quorvane \d+\.\d+\.\d+\r?\n", out), f"--version printed {out!r}")


def finished_window(session, seed, size, interval=1, square=None):
    """A framed window whose run has ended, the picture settled on the
    screen: (program, client rectangle, settled client shot)."""
    more = ["--square", square] if square else []
    saved = session.work / f"saved-{seed}{f'-{square}' if square else ''}.png"
    program = session.start("quorvane.exe", "--window", f"{size[0]}x{size[1]}", "--seed", seed, "--interval",
                            interval, "--save", saved.name, *more, name="window")
    window = session.window("Form1")
    wait_for("the run's end (the --save picture)", lambda: saved.exists() or not program.running(), 60)
    expect(program.running(), f"the program ended: status {program.process.returncode}: {program.errors()}")
    rect = session.geometry(window)
    expect(rect[2:] == size, f"the client area is {rect[2]}x{rect[3]}, not {size[0]}x{size[1]}")
    shot = session.settled(rect, 20, accept=lambda shot: not shot.contains(RED))
    return program, window, rect, shot


def case_window(context):
    seed, size = 7, (640, 480)
    with Session(context, "xvfb") as session:
        grid = render_grid(session, seed, size)
        program, window, rect, shot = finished_window(session, seed, size)
        box = title_box(shot)
        expect(box and box[1] == 4, f"no title box at the top-left, 4 pixels down: {box}")
        view = centred_view(size, grid)
        faults = picture_faults(shot, grid, view, box)
        expect(not faults, f"the window at {view} differs from the picture: " + "; ".join(faults[:10]))
        expect(not shot.contains(RED), "a red head is left on the finished picture")
        expect(program.running(), "the window closed by itself")
        # What --save wrote is the picture a run without a window writes.
        status, _, errors = session.run("quorvane.exe", "--render", "rendered.png", "--size",
                                        f"{size[0]}x{size[1]}", "--seed", seed, name="render")
        expect(status == 0, f"--render: status {status}: {errors}")
        expect((session.work / f"saved-{seed}.png").read_bytes() == (session.work / "rendered.png").read_bytes(),
               "the window's --save picture differs from --render's")
        session.activate(window)
        session.xdotool("key", "Escape")
        expect(program.wait(10) == 0, "the first window did not end with status 0")

        # With squares of 7 pixels: the grid --render gives for that
        # square, shown in squares of 7, and --save writes --render's bytes.
        square = 7
        grid = render_grid(session, seed, size, square)
        program, window, rect, shot = finished_window(session, seed, size, square=square)
        view = centred_view(size, grid, square)
        faults = picture_faults(shot, grid, view, title_box(shot))
        expect(not faults, f"the window at {view} differs from the picture: " + "; ".join(faults[:10]))
        status, _, errors = session.run("quorvane.exe", "--render", "rendered-7.png", "--size", f"{size[0]}x{size[1]}",
                                        "--seed", seed, "--square", square, name="render")
        expect(status == 0, f"--render --square {square}: status {status}: {errors}")
        expect((session.work / f"saved-{seed}-{square}.png").read_bytes() ==
               (session.work / "rendered-7.png").read_bytes(),
               f"the window's --save picture at --square {square} differs from --render's")


def case_navigation(context):
    seed, size = 3, (640, 480)
    with Session(context, "xvfb") as session:
        grid = render_grid(session, seed, size)
        # One wheel notch toward the user on a finished picture.
        program, window, rect, shot = finished_window(session, seed, size)
        view = centred_view(size, grid)
        cursor = (297, 203)
        session.xdotool("mousemove", rect[0] + cursor[0], rect[1] + cursor[1])
        session.activate(window)
        session.xdotool("click", 5)
        zoomed = zoomed_in(view, cursor)
        expect(zoomed[0] == 13, f"the rule gives {zoomed}")

        def matches():
            shot = session.grab(rect)
            return not picture_faults(shot, grid, zoomed, title_box(shot)) and shot

        shot = wait_for(f"the zoomed picture at {zoomed}", matches, 10, period=0.1)
        expect(title_box(shot), "no title after the zoom")
        print(f"a wheel notch at {cursor} zoomed {view} to {zoomed}")
        session.xdotool("key", "Escape")
        expect(program.wait(10) == 0, "the first window did not end with status 0")

        # Keypad plus held in a slow run: each mouse step zooms while it is
        # held.
        program = session.start("quorvane.exe", "--window", f"{size[0]}x{size[1]}", "--seed", seed,
                                "--interval", 200, name="slow")
        window = session.window("Form1")
        rect = session.geometry(window)
        cursor = (402, 131)
        session.xdotool("mousemove", rect[0] + cursor[0], rect[1] + cursor[1])
        session.activate(window)

        def showing(view):
            shot = session.grab(rect)
            return shot.contains(RED) and not picture_faults(shot, grid, view, title_box(shot), running=True)

        wait_for(f"the mice running at {view}", lambda: showing(view), 20, period=0.1)
        views = [view]
        for _ in range(6):
            views.append(zoomed_in(views[-1], cursor))
        session.xdotool("keydown", "KP_Add")
        try:
            wait_for("the squares to grow", lambda: not showing(view), 10, period=0.02)
        finally:
            session.xdotool("keyup", "KP_Add")

        def which():
            found = [k for k in range(1, len(views)) if showing(views[k])]
            return found[0] if found else None

        zooms = wait_for("a picture zoomed around the cursor", which, 10, period=0.1)
        expect(holds_for(lambda: showing(views[zooms]), 1.0),
               f"the view did not stay at {views[zooms]} once the key was let go")
        print(f"keypad plus held at {cursor} zoomed {view} {zooms} times, to {views[zooms]}")
        session.xdotool("key", "Escape")
        expect(program.wait(10) == 0, "the slow window did not end with status 0")


def case_escape(context):
    """Ways to close the window, each on a running and on a finished run."""
    closers = [
        ("Escape", lambda s, w: (s.activate(w), s.xdotool("key", "Escape"))),
        ("the window manager's close", lambda s, w: (s.activate(w), s.xdotool("key", "super+F12"))),
    ]
    with Session(context, "xvfb") as session:
        for what, close in closers:
            for finished in (False, True):
                args = ["--window", "480x360", "--seed", 4]
                saved = session.work / "escape.png"
                if saved.exists():
                    saved.unlink()
                args += ["--interval", 1, "--save", saved.name] if finished else ["--interval", 50]
                program = session.start("quorvane.exe", *args, name="escape")
                window = session.window("Form1")
                if finished:
                    wait_for("the run's end", lambda: saved.exists() or not program.running(), 60)
                else:
                    wait_for("the mice to run", lambda: session.grab(session.geometry(window)).contains(RED), 20,
                             period=0.1)
                expect(program.running(), f"the program ended before {what}")
                close(session, window)
                state = "finished" if finished else "running"
                expect(program.wait(10, f"the {state} window after {what}") == 0,
                       f"{what} on the {state} run: status {program.process.returncode}")
                wait_for("the window to go", lambda: not session.windows("Form1"), 5)


def grid_squares(extent):
    """Squares across a client extent, edges included: the largest odd
    count of inner squares that leaves a square of 12 pixels on each side
    (for screens of some hundred pixels and more)."""
    inner = extent // 12 - 2
    return (inner if inner % 2 else inner - 1) + 2


def centred_maze(shot, monitor):
    """Whether the maze on a monitor has its final squares, centred: the
    bounds of its blue edge are those of the squares at the centred
    offsets."""
    x0, y0, w, h = monitor
    columns, rows = grid_squares(w), grid_squares(h)
    left, top = x0 + centred_offset(w, columns, BLOCK), y0 + centred_offset(h, rows, BLOCK)
    want = (left, top, left + columns * BLOCK - 1, top + rows * BLOCK - 1)
    return shot.bounds_of(BLUE, monitor) == want


def case_saver(context):
    """Quorvane.scr as a full-screen saver on one monitor: the ways Windows
    calls it, and what ends it."""
    screen = (0, 0, 1024, 768)
    with Session(context, "xvfb") as session:
        session.xdotool("mousemove", 500, 400)
        for call in (["/s"], ["-s"], ["/S"], ["-S"]):
            saver = session.start("Quorvane.scr", *call, name="saver")
            wait_for(f"{' '.join(call)}: a maze centred on the screen", lambda: centred_maze(session.grab(), screen),
                     30, period=0.1)
            expect(saver.running(), f"{call}: the saver ended: status {saver.process.returncode}")
            if call == ["/s"]:
                # A pixel's tremor is no movement.
                for step in ((1, 0), (0, 1), (-1, -1)):
                    session.xdotool("mousemove_relative", "--", *step)
                expect(holds_for(saver.running, 1.5), "a one-pixel move ended the saver")
                session.xdotool("mousemove_relative", "--", 40, 30)
            elif call == ["-s"]:
                session.xdotool("key", "space")
            else:
                session.xdotool("click", 1)
            expect(saver.wait(10, f"{call}: the saver") == 0, f"{call}: status {saver.process.returncode}")
            wait_for("the maze to go", lambda: not session.grab().contains(BLUE), 10, period=0.1)


def case_saver_monitors(context):
    """Quorvane.scr /s on two monitors: a maze on each, and a key ends both."""
    monitors = [(0, 0, 800, 600), (800, 0, 640, 480)]
    with Session(context, "xorg-dummy") as session:
        session.tool("xrandr", "--addmode", "DUMMY1", "640x480")
        session.tool("xrandr", "--output", "DUMMY0", "--mode", "800x600", "--pos", "0x0", "--primary", "--output",
                     "DUMMY1", "--mode", "640x480", "--pos", "800x0")
        listed = session.tool("xrandr", "--listmonitors")
        expect("800/" in listed and "640/" in listed, f"xrandr lists {listed}")
        session.xdotool("mousemove", 400, 300)
        saver = session.start("Quorvane.scr", "/s", name="saver")
        wait_for("a maze centred on each monitor",
                 lambda: all(centred_maze(shot, m) for shot in [session.grab()] for m in monitors), 40, period=0.2)
        session.xdotool("key", "Return")
        expect(saver.wait(10, "the saver after a key") == 0, f"status {saver.process.returncode}")


def case_preview(context):
    with Session(context, "xvfb") as session:
        parent_exe = context.parent
        calls = [lambda hwnd: ["/p", hwnd], lambda hwnd: [f"/p:{hwnd}"], lambda hwnd: ["-P", hwnd]]
        for make in calls:
            parent = session.start(parent_exe, 60, name="parent", stdin=True)
            hwnd = parent.read_line(30)
            expect(hwnd.isdigit() and int(hwnd) != 0, f"the parent printed {hwnd!r}")
            call = make(hwnd)
            preview = session.start("Quorvane.scr", *call, name="preview")

            def children():
                parent.send("children")
                return "QuorvaneForm" in parent.read_line(10).split()

            wait_for(f"{' '.join(call)}: the preview's window in the parent", children, 20, period=0.2)
            expect(preview.running(), f"{call}: the preview ended: status {preview.process.returncode}")
            parent.send("close")
            expect(parent.wait(10, "the parent") == 0, "the parent failed")
            expect(preview.wait(5, f"{call}: the preview after its parent") == 0,
                   f"{call}: status {preview.process.returncode}")
        # A window that does not exist.
        for call in (["/p", "12345"], ["/p:12345"]):
            started = time.monotonic()
            status, _, _ = session.run("Quorvane.scr", *call, name="preview", timeout=10)
            expect(status == 0, f"{call}: status {status}")
            expect(time.monotonic() - started < 5, f"{call} took {time.monotonic() - started:.1f} s")


def registry(session):
    status, out, errors = session.run(Path("reg"), "query", "HKCU\\Software\\Quorvane", name="reg")
    expect(status == 0, f"reg query: status {status}: {errors}{out}")
    return {name: int(value, 16) for name, value in re.findall(r"(\w+)\s+REG_DWORD\s+0x([0-9a-fA-F]+)", out)}


def maze_state(shot, screen):
    """"finished" when the screen shows a whole maze, centred, with every
    passage marked and no head; "unmarked" when squares are left white
    where that maze is; else None."""
    x0, y0, w, h = screen
    columns, rows = grid_squares(w), grid_squares(h)
    left, top = x0 + centred_offset(w, columns, BLOCK), y0 + centred_offset(h, rows, BLOCK)
    inside = (left, top, columns * BLOCK, rows * BLOCK)
    if shot.contains(WHITE, inside):
        return "unmarked"
    if centred_maze(shot, screen) and not shot.contains(RED, inside):
        return "finished"
    return None


def case_settings(context):
    screen = (0, 0, 640, 480)
    with Session(context, "xvfb", screen=screen[2:]) as session:
        # Keys on the dialog: the first slider (the mice's step interval,
        # 10 ms at first) to its end, its start and one up; the second (the
        # pause, 10 s at first) to its start and three up; the third (the
        # square's size, 11 px at first) to its start and one up; space
        # ticks the box that makes the size follow the monitor's text size;
        # Enter is OK.
        dialog = session.start("Quorvane.scr", "/c", name="settings")
        window = session.window("Quorvane settings")
        session.activate(window)
        for key in ("End", "Home", "Right", "Tab", "Home", "Right", "Right", "Right", "Tab", "Home", "Right", "Tab",
                    "space", "Return"):
            session.xdotool("key", key)
        expect(dialog.wait(10, "the settings dialog after Enter") == 0, f"status {dialog.process.returncode}")
        stored = registry(session)
        expect(stored == {"Interval": 2, "Pause": 3, "Square": 4, "SquareAuto": 1}, f"the dialog stored {stored}")

        # Escape is Cancel: nothing is stored.
        dialog = session.start("Quorvane.scr", "/c", name="settings")
        session.activate(session.window("Quorvane settings"))
        session.xdotool("key", "End", "Tab", "End", "Escape")
        expect(dialog.wait(10, "the settings dialog after Escape") == 0, f"status {dialog.process.returncode}")
        expect(registry(session) == stored, f"a cancelled dialog stored {registry(session)}")

        # The saver keeps a finished maze 3 s, not the 10 s it keeps it
        # without settings, then starts the next. Its squares follow the
        # text size of wine's monitor, 96 dpi: 11 pixels, as without
        # settings.
        saver = session.start("Quorvane.scr", "/s", name="saver")
        wait_for("a maze with its passages unmarked", lambda: maze_state(session.grab(), screen) == "unmarked", 30)
        wait_for("the maze finished", lambda: maze_state(session.grab(), screen) == "finished", 40)
        finished = time.monotonic()
        wait_for("the next maze", lambda: maze_state(session.grab(), screen) == "unmarked", 10)
        pause = time.monotonic() - finished
        expect(2 <= pause <= 6, f"the finished maze stayed {pause:.1f} s, not 3 s")
        print(f"the finished maze stayed {pause:.1f} s")
        expect(saver.running(), f"the saver ended: status {saver.process.returncode}")
        session.xdotool("key", "Escape")
        expect(saver.wait(10, "the saver after a key") == 0, f"status {saver.process.returncode}")


CASES = {
    "render": case_render,
    "window": case_window,
    "navigation": case_navigation,
    "escape": case_escape,
    "saver": case_saver,
    "saver_monitors": case_saver_monitors,
    "preview": case_preview,
    "settings": case_settings,
}


class Context:
    def __init__(self, args):
        self.build = Path(args.build).resolve()
        self.parent = Path(args.parent).resolve() if args.parent else self.build / "tests" / "e2e_parent.exe"
        self.work = self.build / "e2e" / args.case
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--build", required=True)
    parser.add_argument("--parent")
    args = parser.parse_args()
    if not shutil.which("wine"):
        print("skipped: wine is not installed")
        return SKIP
    context = Context(args)
    started = time.monotonic()
    try:
        CASES[args.case](context)
    except Skipped as skipped:
        print(f"skipped: {skipped}")
        return SKIP
    except Failed as failed:
        print(f"FAILED: {failed}\n(files and logs in {context.work})")
        return 1
    print(f"{args.case}: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
