#!/usr/bin/env python3
"""Files planted where Pelamira keeps its own, tried in the real program: a FIFO in place of a
photo's thumbnail in every size folder of the thumbnail cache, and links to /dev/zero in place of
the folder's burst facts, remembered place and record in the state folder. Each time the program
must open its window, keep answering (a tick reaches SELECT.TXT), show no message box about it,
and end when its window is closed (Ctrl+Q), with status 0.

Usage (as root, to run Pelamira as USER):
    planted_files.py --binary build/pelamira --display :74 --work /tmp/planted --sources a.jpg \
            [--user tester] [--photos 24]
Prints one line per case and a RESULT line; exits 1 when a case failed."""

import glob
import hashlib
import os
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trial_util as tu  # noqa: E402

SIZE_FOLDERS = ("normal", "large", "x-large", "xx-large")


def thumbnail_name(photo):
    uri = "file://" + urllib.parse.quote(os.path.abspath(photo), safe="/")
    return hashlib.md5(uri.encode()).hexdigest() + ".png"


def run_case(args, name, trial, shots):
    """Opens the folder, ticks category 1 of the first photo, looks, closes. Returns the problems
    seen (empty when none)."""
    problems, seen = [], {}
    program = trial.program(args, "pelamira-%s.log" % name)
    try:
        try_case(args, program, name, trial, shots, problems, seen)
    finally:
        if program.alive():
            program.kill9()
            program.wait_exit(5)
    print("%-22s window after %s, tick saved after %s, exit after %s: %s"
          % (name, seen.get("window", "-"), seen.get("saved", "-"), seen.get("exit", "-"),
             "; ".join(problems) or "fine"), flush=True)
    return problems


def try_case(args, program, name, trial, shots, problems, seen):
    opened_at = time.monotonic()
    program.start()
    window = program.wait_window(timeout=20)
    if not window:
        problems.append("no window within 20 s" if program.alive() else "ended before its window showed")
        return
    seen["window"] = "%.2f s" % (time.monotonic() - opened_at)
    tu.xdo(args.display, "windowactivate", "--sync", str(window))
    tu.xdo(args.display, "key", "ctrl+Home")
    before = (tu.read_select(trial.select_file) or {}).get("0000", "0")
    tu.xdo(args.display, "key", "1")
    ticked_at = time.monotonic()
    while time.monotonic() - ticked_at < 3.0:
        now = (tu.read_select(trial.select_file) or {}).get("0000", "0")
        if now[:1] != before[:1]:
            seen["saved"] = "%.2f s" % (time.monotonic() - ticked_at)
            break
        time.sleep(0.02)
    if "saved" not in seen:
        problems.append("the tick did not reach SELECT.TXT within 3 s")
    # The pictures of the first page have had their time.
    time.sleep(3.0)
    subprocess.run(["import", "-window", "root", os.path.join(shots, "planted-%s.png" % name)],
                   env={**os.environ, "DISPLAY": args.display})
    if tu.message_boxes(args.display):
        problems.append("a message box is open")
        tu.xdo(args.display, "key", tu.KEY_RETURN)
    if not program.alive():
        problems.append("the program ended by itself")
        return
    tu.xdo(args.display, "windowactivate", "--sync", str(window))
    tu.xdo(args.display, "key", "ctrl+q")
    closed_at = time.monotonic()
    if not program.wait_exit(10):
        problems.append("still running 10 s after its window was closed")
        return
    seen["exit"] = "%.2f s" % (time.monotonic() - closed_at)
    if program.launcher.returncode != 0:
        problems.append("exit status %s" % program.launcher.returncode)


def as_user(args, function, *values):
    """Plants as the user would find it planted: owned by the user, in the user's folders."""
    if args.user:
        pid = os.fork()
        if pid == 0:
            import pwd
            entry = pwd.getpwnam(args.user)
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)
            function(*values)
            os._exit(0)
        os.waitpid(pid, 0)
    else:
        function(*values)


def plant_fifos(thumbnails, photo):
    for size in SIZE_FOLDERS:
        os.makedirs(os.path.join(thumbnails, size), exist_ok=True)
        path = os.path.join(thumbnails, size, thumbnail_name(photo))
        if os.path.lexists(path):
            os.unlink(path)
        os.mkfifo(path, 0o600)


def plant_zero_links(paths):
    for path in paths:
        if os.path.lexists(path):
            os.unlink(path)
        os.symlink("/dev/zero", path)


def main():
    parser = tu.trial_arguments(__doc__)
    parser.set_defaults(photos=24)
    args = parser.parse_args()
    trial = tu.TrialFolders(args)
    shots = tu.fresh_dir(os.path.join(trial.work, "shots"))
    thumbnails = os.path.join(trial.home, ".cache", "thumbnails")
    state = trial.state
    first_photo = os.path.join(trial.folder, "IMG_0001.JPG")

    failed = []
    # A first run leaves the folder's burst facts, remembered place and record, to be replaced by
    # links.
    failed += run_case(args, "first-run", trial, shots)

    as_user(args, plant_fifos, thumbnails, first_photo)
    failed += run_case(args, "thumbnail-fifo", trial, shots)
    fifos_left = [p for p in (os.path.join(thumbnails, s, thumbnail_name(first_photo))
                              for s in SIZE_FOLDERS) if os.path.exists(p) and not os.path.isfile(p)]

    targets = [path for part in ("bursts", "places", "records")
               for path in glob.glob(os.path.join(state, part, "*"))]
    if len(targets) < 2:
        failed.append("the first run left no burst facts or place to replace (%s)" % targets)
    as_user(args, plant_zero_links, targets)
    failed += run_case(args, "state-links-dev-zero", trial, shots)
    links_left = [p for p in targets if os.path.islink(p)]

    print("FIFOs still in the cache after the run: %d of %d; links still in the state folder: %d of %d"
          % (len(fifos_left), len(SIZE_FOLDERS), len(links_left), len(targets)))
    print("RESULT planted_files ours_ms=- ref_ms=- ratio=- cases=3 failed=%d" % len(failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
