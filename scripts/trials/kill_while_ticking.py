#!/usr/bin/env python3
"""kill -9 while ticking: xdotool ticks one photo after another in Pelamira at a steady pace
(digit key, then Right), the time of each tick key is logged, and at a random moment the program
is killed with SIGKILL. SELECT.TXT is then read back: the oldest tick that is not in it, and how
long before the kill its key was sent, is the work the kill cost. Repeated TRIES times from an
empty SELECT.TXT each time.

Usage (as root, to run Pelamira as USER):
    kill_while_ticking.py --binary build/pelamira --display :74 --work /tmp/kills --sources a.jpg \
            [--user tester] [--photos 200] [--tries 30] [--pace 0.1] [--earliest 1.5] [--latest 9] [--limit 1.0]
Prints one line per try and a RESULT line; exits 1 when a tick older than LIMIT seconds was lost."""

import os
import random
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trial_util as tu  # noqa: E402


def digit_of(index):
    return (index % 6) + 1


def one_try(args, number, trial, rng):
    select_file = trial.select_file
    if os.path.exists(select_file):
        os.unlink(select_file)
    # A recovery copy would be offered at the opening, and a remembered place would start the
    # ticks elsewhere: each try opens the folder as new (the thumbnails stay cached).
    for part in ("recovery", "places", "records"):
        shutil.rmtree(os.path.join(trial.state, part), ignore_errors=True)

    program = trial.program(args, "pelamira-%02d.log" % number)
    program.start()
    window = program.wait_window()
    if not window:
        raise SystemExit("try %d: the window did not appear" % number)
    tu.xdo(args.display, "windowactivate", "--sync", str(window))
    tu.xdo(args.display, "key", "ctrl+Home")
    time.sleep(0.8)
    if tu.message_boxes(args.display):
        raise SystemExit("try %d: a message box is open before the ticks" % number)

    kill_after = rng.uniform(args.earliest, args.latest)
    ticks = []
    started = time.monotonic()
    with open(os.path.join(trial.logs, "ticks-%02d.log" % number), "w") as log:
        index = 0
        while time.monotonic() - started < kill_after:
            tu.xdo(args.display, "key", str(digit_of(index)))
            sent = time.time()
            ticks.append(sent)
            log.write("%d %.6f\n" % (index, sent))
            tu.xdo(args.display, "key", "Right")
            index += 1
            next_at = started + index * args.pace
            time.sleep(max(0.0, next_at - time.monotonic()))
        killed = program.kill9()
        log.write("kill %.6f\n" % killed)
    program.wait_exit(5)

    lines = tu.read_select(select_file) or {}
    missing = []
    for index, sent in enumerate(ticks):
        flags = lines.get("%04d" % index, "")
        position = digit_of(index) - 1
        if len(flags) <= position or flags[position] != "1":
            missing.append((index, sent))
    oldest = killed - missing[0][1] if missing else 0.0
    return {"ticks": len(ticks), "saved": len(ticks) - len(missing), "missing": len(missing),
            "oldest_lost_s": oldest, "kill_after_s": kill_after,
            "first_missing": missing[0][0] if missing else None}


def main():
    parser = tu.trial_arguments(__doc__)
    parser.add_argument("--tries", type=int, default=30)
    parser.add_argument("--pace", type=float, default=0.1, help="seconds from one tick to the next")
    parser.add_argument("--earliest", type=float, default=1.5)
    parser.add_argument("--latest", type=float, default=9.0)
    parser.add_argument("--limit", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=30)
    args = parser.parse_args()
    # Each tick goes to a photo of its own: the last one must not be reached before the kill.
    if args.latest / args.pace + 1 > args.photos:
        parser.error("%d photos are too few for ticks every %.3f s for up to %.1f s"
                     % (args.photos, args.pace, args.latest))
    trial = tu.TrialFolders(args)
    rng = random.Random(args.seed)

    results = []
    for number in range(1, args.tries + 1):
        result = one_try(args, number, trial, rng)
        results.append(result)
        print("try %2d: killed after %.2f s, %3d ticks, %3d saved, %2d lost, oldest lost %.3f s"
              % (number, result["kill_after_s"], result["ticks"], result["saved"], result["missing"],
                 result["oldest_lost_s"]), flush=True)
        time.sleep(0.5)

    worst = max(r["oldest_lost_s"] for r in results)
    over = sum(1 for r in results if r["oldest_lost_s"] > args.limit)
    ticks = sum(r["ticks"] for r in results)
    lost = sum(r["missing"] for r in results)
    # ours_ms is the worst try's oldest lost tick; the promise it is held to is LIMIT.
    print("RESULT kill_while_ticking ours_ms=%.0f ref_ms=- ratio=- limit_ms=%.0f tries=%d "
          "tries_over_limit=%d ticks=%d lost=%d pace_ms=%.0f"
          % (worst * 1000, args.limit * 1000, len(results), over, ticks, lost, args.pace * 1000))
    sys.exit(1 if over else 0)


if __name__ == "__main__":
    main()
