#!/usr/bin/env python3
"""The race: another program (other_writer.py) replaces SELECT.TXT every 90 ms while xdotool ticks
photos in Pelamira, for a minute. Pelamira's question about the changed file is answered 是 and 否
in turn; its messages are acknowledged.

Every rename onto SELECT.TXT is followed with inotify, in the kernel's order, so that each version
the other program wrote is known to have been replaced by the other program itself, by Pelamira,
or not at all. A version that Pelamira replaced must be in a recovery copy (the user said 否, or
the writer found it changed at the rename) or have been taken into the window (the user said 是:
Pelamira's file then carries its number). Anything else is an overwrite without asking.

Usage (as root, to run Pelamira as USER):
    race.py --binary build/pelamira --display :74 --work /tmp/race --sources a.jpg b.jpg \
            [--user tester] [--photos 200] [--seconds 60] [--period 0.09]
Prints the figures and one RESULT line; exits 1 when a version was lost."""

import ctypes
import itertools
import json
import os
import random
import select
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trial_util as tu  # noqa: E402

IN_MOVED_FROM = 0x40
IN_MOVED_TO = 0x80
MARKER = "外部版本_"


class RenameWatch(threading.Thread):
    """Every rename onto SELECT.TXT in the folder, in order: who made it (the other program's
    temporary names begin with ".other-writer.", Pelamira's with ".SELECT.TXT."), and for
    Pelamira's the bytes the file held right after (read at once: the other program writes only
    every 90 ms)."""

    def __init__(self, folder):
        super().__init__(daemon=True)
        self.folder = folder
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(
                self.fd, folder.encode(), IN_MOVED_FROM | IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.renames = []
        self.stopping = threading.Event()

    def run(self):
        moved_from = {}
        while not self.stopping.is_set() or select.select([self.fd], [], [], 0)[0]:
            if not select.select([self.fd], [], [], 0.05)[0]:
                continue
            data = os.read(self.fd, 1 << 16)
            at = 0
            while at < len(data):
                _wd, mask, cookie, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode("utf-8", "replace")
                at += 16 + length
                if mask & IN_MOVED_FROM:
                    moved_from[cookie] = name
                elif mask & IN_MOVED_TO and name == "SELECT.TXT":
                    self.renames.append(self.rename_of(moved_from.pop(cookie, "?")))

    def rename_of(self, source):
        entry = {"time": time.time(), "source": source}
        if source.startswith(".other-writer."):
            entry["who"] = "other"
            entry["version"] = int(source.split(".")[2])
        elif source.startswith(".SELECT.TXT."):
            entry["who"] = "pelamira"
            try:
                with open(os.path.join(self.folder, "SELECT.TXT"), "rb") as f:
                    entry["inode"] = os.fstat(f.fileno()).st_ino
                    entry["text"] = f.read().decode("utf-8", "replace")
            except OSError as error:
                entry["text"] = None
                entry["error"] = str(error)
        else:
            entry["who"] = "unknown"
        return entry

    def stop(self):
        self.stopping.set()
        self.join()
        os.close(self.fd)


class Driver:
    """A user at the window: ticks a digit key on the current photo (and now and then moves on)
    while no box is open; a question is read for a moment and answered 是 and 否 in turn (是 by
    clicking its button, so that a key that reached the box first cannot have moved the focus);
    a message is acknowledged."""

    def __init__(self, display, window, log):
        self.display, self.window, self.log = display, window, log
        self.answers = itertools.cycle(["是", "否"])
        self.questions = {"是": 0, "否": 0}
        self.messages = 0
        self.ticks = 0
        self.rng = random.Random(30)

    def note(self, what):
        self.log.write("%.6f %s\n" % (time.time(), what))

    def handle_box(self):
        boxes = tu.message_boxes(self.display)
        if not boxes:
            return False
        box = boxes[0]
        time.sleep(0.3)  # reading it
        buttons = tu.box_buttons(self.display, box)
        if len(buttons) == 2:
            answer = next(self.answers)
            self.questions[answer] += 1
            self.note("question %d answered %s" % (box, answer))
            if answer == "是":
                x, y = buttons[0]
                tu.xdo(self.display, "mousemove", "--window", str(box), str(x), str(y), "click", "1")
                tu.xdo(self.display, "mousemove", "2", "2")
            else:
                tu.xdo(self.display, "key", tu.KEY_ESCAPE)
        elif len(buttons) == 1:
            self.messages += 1
            self.note("message %d acknowledged" % box)
            tu.xdo(self.display, "key", tu.KEY_RETURN)
        else:
            # Still being drawn: looked at again on the next round.
            self.note("box %d not readable yet" % box)
        time.sleep(0.1)
        return True

    def tick(self):
        if tu.focused_window(self.display) != self.window:
            tu.xdo(self.display, "windowactivate", "--sync", str(self.window))
            return
        digit = str(self.rng.randint(1, 6))
        keys = [digit] + (["Right"] if self.rng.random() < 0.3 else [])
        tu.xdo(self.display, "key", *keys)
        self.ticks += 1
        self.note("tick %s" % " ".join(keys))

    def step(self):
        if not self.handle_box():
            self.tick()
            time.sleep(0.12)


def parse_versions(log_path):
    versions = {}
    with open(log_path) as f:
        for line in f:
            number, wall, inode, size, mtime_ns, temp_name = line.split()
            versions[int(number)] = {"time": float(wall), "inode": int(inode)}
    return versions


def recovery_copies(state):
    copies = []
    root = os.path.join(state, "recovery")
    for dirpath, _dirs, files in os.walk(root):
        if "SELECT.TXT" in files:
            with open(os.path.join(dirpath, "SELECT.TXT"), "rb") as f:
                copies.append((os.path.relpath(dirpath, root), f.read()))
    return copies


def version_in(text):
    if not text:
        return None
    at = text.find(MARKER)
    if at < 0:
        return None
    return int(text[at + len(MARKER):at + len(MARKER) + 6])


def analyse(renames, versions, version_dir, copies, final_bytes):
    kept_bytes = {data for _name, data in copies}
    figures = {"versions": len(versions), "still_the_file": 0, "replaced_by_other": 0,
               "replaced_by_pelamira": 0, "in_recovery_copy": 0, "taken_after_asking": 0,
               "overwrites_without_asking": 0, "pelamira_writes": 0}
    lost = []
    order = [r for r in renames if r["who"] in ("other", "pelamira")]
    # A version whose rename was not seen (a full inotify queue) could not be judged: that fails too.
    seen = {r["version"] for r in order if r["who"] == "other"}
    for number in sorted(set(versions) - seen):
        lost.append((number, "written, but its rename was never seen"))
    figures["pelamira_writes"] = sum(1 for r in order if r["who"] == "pelamira")
    figures["unknown_renames"] = sum(1 for r in renames if r["who"] == "unknown")
    for at, rename in enumerate(order):
        if rename["who"] != "other":
            continue
        number = rename["version"]
        with open(os.path.join(version_dir, "%06d" % number), "rb") as f:
            data = f.read()
        following = order[at + 1] if at + 1 < len(order) else None
        if following is None:
            figures["still_the_file"] += 1
            if final_bytes != data:
                lost.append((number, "the last rename, but the file differs"))
            continue
        if following["who"] == "other":
            figures["replaced_by_other"] += 1
            continue
        figures["replaced_by_pelamira"] += 1
        if data in kept_bytes:
            figures["in_recovery_copy"] += 1
        elif version_in(following.get("text")) == number:
            figures["taken_after_asking"] += 1
        else:
            figures["overwrites_without_asking"] += 1
            lost.append((number, "replaced by Pelamira at %.3f, in no recovery copy, not taken"
                         % following["time"]))
    figures["recovery_copies"] = len(copies)
    return figures, lost


def main():
    parser = tu.trial_arguments(__doc__)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--period", type=float, default=0.09)
    args = parser.parse_args()
    trial = tu.TrialFolders(args)
    folder, home, logs, select_file = trial.folder, trial.home, trial.logs, trial.select_file

    program = trial.program(args, "pelamira.log")
    program.start()
    window = program.wait_window()
    if not window:
        sys.exit("Pelamira's window did not appear (see %s)" % program.log_path)
    tu.xdo(args.display, "windowactivate", "--sync", str(window))
    time.sleep(1.0)

    watch = RenameWatch(folder)
    watch.start()
    # Under su the user's own python3: this one may live where the user cannot reach.
    writer_script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "other_writer.py")
    writer_command = ["python3" if args.user else sys.executable, writer_script, select_file, os.path.join(logs, "versions.log"), os.path.join(logs, "versions"),
                      "--period", str(args.period), "--seconds", str(args.seconds)]
    if args.user:
        writer_command = ["su", args.user, "-s", "/bin/sh", "-c",
                          "exec " + " ".join(tu.shell_quote(a) for a in writer_command)]
    writer = subprocess.Popen(writer_command)
    time.sleep(0.5)
    if writer.poll() not in (None, 0):
        program.kill9()
        sys.exit("the other program did not start")

    with open(os.path.join(logs, "driver.log"), "w", buffering=1) as log:
        driver = Driver(args.display, window, log)
        while writer.poll() is None:
            driver.step()
        # The last versions are settled with the user, then the window is closed as a user does.
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < 3.0:
            if driver.handle_box():
                quiet_since = time.monotonic()
            else:
                time.sleep(0.1)
        tu.xdo(args.display, "windowactivate", "--sync", str(window))
        tu.xdo(args.display, "key", "ctrl+q")
        deadline = time.monotonic() + 30
        while program.alive() and time.monotonic() < deadline:
            if not driver.handle_box():
                time.sleep(0.1)
    exited = program.wait_exit(5)
    time.sleep(0.3)
    watch.stop()

    versions = parse_versions(os.path.join(logs, "versions.log"))
    copies = recovery_copies(tu.state_folder(home))
    with open(select_file, "rb") as f:
        final_bytes = f.read()
    figures, lost = analyse(watch.renames, versions, os.path.join(logs, "versions"), copies,
                            final_bytes)
    figures.update({"questions_yes": driver.questions["是"], "questions_no": driver.questions["否"],
                    "messages": driver.messages, "ticks": driver.ticks, "exited": exited,
                    "seconds": args.seconds, "period_ms": args.period * 1000})
    with open(os.path.join(logs, "renames.json"), "w") as f:
        json.dump(watch.renames, f, ensure_ascii=False, indent=1)
    for number, why in lost:
        print("LOST version %d: %s" % (number, why))
    for name, value in figures.items():
        print("%-28s %s" % (name, value))
    # A count, not a time: the timing fields of the RESULT line stay empty.
    print("RESULT race ours_ms=- ref_ms=- ratio=- overwrites_without_asking=%d versions=%d "
          "replaced_by_pelamira=%d in_recovery=%d taken=%d questions=%d recovery_copies=%d "
          "pelamira_writes=%d exited=%s"
          % (figures["overwrites_without_asking"], figures["versions"],
             figures["replaced_by_pelamira"], figures["in_recovery_copy"],
             figures["taken_after_asking"], driver.questions["是"] + driver.questions["否"],
             figures["recovery_copies"], figures["pelamira_writes"], "yes" if exited else "no"))
    sys.exit(1 if lost or not exited else 0)


if __name__ == "__main__":
    main()
