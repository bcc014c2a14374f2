"""What the trials share: Pelamira run as a given user with a HOME of its own under a real X
server, its windows found and driven with xdotool, its boxes told apart, SELECT.TXT read back.

The trials drive the program as a user would (keys through the X server), so they need xdotool,
ImageMagick's `import` and a window manager on the display; run them as root when they are to run
the program as another user (su)."""

import argparse
import os
import shutil
import signal
import subprocess
import time

KEY_RETURN = "Return"
KEY_ESCAPE = "Escape"


def xdo(display, *args, check=False):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True,
                          env={**os.environ, "DISPLAY": display})
    if check and done.returncode != 0:
        raise RuntimeError("xdotool %s: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout


def visible_windows(display, name_pattern):
    out = xdo(display, "search", "--onlyvisible", "--name", name_pattern)
    return [int(line) for line in out.split() if line.strip()]


def main_window(display):
    found = visible_windows(display, "^Pelamira - ")
    return found[0] if found else None


def message_boxes(display):
    # Every box the program opens is titled with the bare program name; the main window's title
    # carries the folder.
    return visible_windows(display, "^pelamira$")


def focused_window(display):
    out = xdo(display, "getwindowfocus").strip()
    return int(out) if out else None


def window_pixels(display, window):
    """The window's content as (width, height, RGB bytes), or None when it is gone."""
    geometry = xdo(display, "getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    if "WIDTH" not in values:
        return None
    width, height = int(values["WIDTH"]), int(values["HEIGHT"])
    raw = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                         capture_output=True, env={**os.environ, "DISPLAY": display}).stdout
    if len(raw) != width * height * 3:
        return None
    return width, height, raw


def box_buttons(display, window):
    """Centres of the push buttons along a message box's bottom edge, left to right, in window
    coordinates. A question (是 / 否) has two, a message (確定) one. Found by the buttons' dark
    top edges: the longest runs of dark pixels in a row of the bottom band."""
    pixels = window_pixels(display, window)
    if pixels is None:
        return []
    width, height, raw = pixels
    best = []
    for y in range(max(0, height - 60), height):
        runs, start = [], None
        for x in range(width + 1):
            dark = x < width and sum(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 650
            if dark and start is None:
                start = x
            elif not dark and start is not None:
                if x - start >= 50:
                    runs.append((start, x))
                start = None
        if len(runs) > len(best):
            best = [((a + b) // 2, y + 12) for a, b in runs]
    return best


def read_select(path):
    """SELECT.TXT as a dict of its name=value lines (None when there is none)."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return None
    lines = {}
    for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        if "=" in line:
            name, value = line.split("=", 1)
            lines[name] = value
    return lines


class Program:
    """One run of Pelamira on a folder, as `user` (None: as this process's user), with HOME and
    XDG_RUNTIME_DIR of the run's own; nothing else of the caller's environment reaches it."""

    def __init__(self, binary, folder, display, home, runtime, log, user=None):
        self.binary, self.folder, self.display = binary, folder, display
        self.home, self.runtime, self.log_path, self.user = home, runtime, log, user
        self.launcher = None
        self.pid = None

    def start(self):
        env = ["HOME=" + self.home, "XDG_RUNTIME_DIR=" + self.runtime, "DISPLAY=" + self.display,
               "LANG=C.UTF-8", "PATH=/usr/bin:/bin"]
        log = open(self.log_path, "ab")
        if self.user:
            command = "exec env -i %s %s %s" % (
                " ".join(shell_quote(e) for e in env), shell_quote(self.binary), shell_quote(self.folder))
            self.launcher = subprocess.Popen(["su", self.user, "-s", "/bin/sh", "-c", command],
                                             stdout=log, stderr=log)
            self.pid = self._child_of(self.launcher.pid)
        else:
            self.launcher = subprocess.Popen(
                ["env", "-i", *env, self.binary, self.folder], stdout=log, stderr=log)
            self.pid = self.launcher.pid
        log.close()
        return self.pid

    @staticmethod
    def _child_of(pid, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    children = f.read().split()
                if children:
                    return int(children[0])
            except FileNotFoundError:
                return None
            time.sleep(0.02)
        return None

    def alive(self):
        if self.pid is None:
            return False
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            return state != "Z"
        except FileNotFoundError:
            return False

    def wait_window(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = main_window(self.display)
            if window:
                return window
            if not self.alive():
                return None
            time.sleep(0.1)
        return None

    def kill9(self):
        os.kill(self.pid, signal.SIGKILL)
        return time.time()

    def wait_exit(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.launcher.poll() is not None and not self.alive():
                return True
            time.sleep(0.05)
        return False


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def fresh_dir(path, owner=None, mode=0o755):
    if os.path.lexists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    os.chmod(path, mode)
    if owner:
        shutil.chown(path, owner, owner)
    return path


def chown_tree(path, owner):
    if not owner:
        return
    shutil.chown(path, owner, owner)
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            shutil.chown(os.path.join(root, name), owner, owner)


def make_photo_folder(folder, sources, count, owner=None):
    """`count` photos named IMG_0001.JPG ..., hard links of the source JPEGs in turn (real-sized
    photos without `count` times the disk)."""
    fresh_dir(folder, owner)
    for n in range(1, count + 1):
        os.link(sources[(n - 1) % len(sources)], os.path.join(folder, "IMG_%04d.JPG" % n))
    chown_tree(folder, owner)


def state_folder(home):
    return os.path.join(home, ".local", "state", "pelamira")


def trial_arguments(doc):
    """The options every trial takes; each adds its own."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the pelamira executable")
    parser.add_argument("--display", required=True, help="the X display to run it on")
    parser.add_argument("--work", required=True, help="a folder for the trial (emptied first)")
    parser.add_argument("--sources", nargs="+", required=True, help="real-sized JPEGs to link")
    parser.add_argument("--user", help="run Pelamira (and the other program) as this user")
    parser.add_argument("--photos", type=int, default=200, help="photos in the folder")
    return parser


class TrialFolders:
    """Below --work: the user's HOME and XDG_RUNTIME_DIR of the trial's own, its logs, and the
    photo folder, all the user's."""

    def __init__(self, args):
        self.work = fresh_dir(args.work)
        self.home = fresh_dir(os.path.join(self.work, "home"), args.user)
        self.runtime = fresh_dir(os.path.join(self.work, "run"), args.user, 0o700)
        self.logs = fresh_dir(os.path.join(self.work, "logs"), args.user)
        self.folder = os.path.join(self.work, "photos")
        make_photo_folder(self.folder, args.sources, args.photos, args.user)
        self.select_file = os.path.join(self.folder, "SELECT.TXT")
        self.state = state_folder(self.home)

    def program(self, args, log_name):
        return Program(os.path.abspath(args.binary), self.folder, args.display, self.home,
                       self.runtime, os.path.join(self.logs, log_name), args.user)
