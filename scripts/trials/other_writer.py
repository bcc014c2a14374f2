#!/usr/bin/env python3
"""Another program that writes a folder's SELECT.TXT: every PERIOD seconds it replaces the file
atomically (a temporary file in the same folder, synced, renamed over it) with a new version of
its own. The version's number stands in the sixth category name ("外部版本_000123"), so that it can
be recognised wherever it ends up (the file, a recovery copy, the window that took it).

Each version written is logged as one line:
    <number> <wall clock seconds> <inode> <size> <mtime ns> <temporary name>
and the version's bytes are in VERSIONS/<number>.

Usage: other_writer.py SELECT_FILE LOG VERSIONS [--period 0.09] [--seconds 60]
Ends after SECONDS or on SIGTERM / SIGINT."""

import argparse
import os
import signal
import time

PHOTOS = 200


def version_bytes(number):
    lines = ["SELECT_%02d_NAME=另一程式的分類_%02d" % (n, n) for n in range(1, 6)]
    lines.append("SELECT_06_NAME=外部版本_%06d" % number)
    # A few ticks that differ from version to version, as a program tagging photos would leave.
    for j in range(3):
        key = (number * 7 + j * 61) % PHOTOS
        flags = ["0"] * 10
        flags[(number + j) % 6] = "1"
        lines.append("%04d=%s" % (key, "".join(flags)))
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def write_version(path, number, data):
    folder = os.path.dirname(path) or "."
    temp_name = ".other-writer.%06d.tmp" % number
    temp = os.path.join(folder, temp_name)
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o644)
    try:
        os.write(fd, data)
        os.fsync(fd)
        st = os.fstat(fd)
    finally:
        os.close(fd)
    os.rename(temp, path)
    return st, temp_name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("select_file")
    parser.add_argument("log")
    parser.add_argument("versions")
    parser.add_argument("--period", type=float, default=0.09)
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    os.makedirs(args.versions, exist_ok=True)
    start = time.monotonic()
    number = 0
    with open(args.log, "w", buffering=1) as log:
        while not stop and time.monotonic() - start < args.seconds:
            number += 1
            data = version_bytes(number)
            with open(os.path.join(args.versions, "%06d" % number), "wb") as f:
                f.write(data)
            st, temp_name = write_version(args.select_file, number, data)
            log.write("%d %.6f %d %d %d %s\n" % (number, time.time(), st.st_ino, st.st_size,
                                                 st.st_mtime_ns, temp_name))
            # On a fixed beat, not 90 ms after each write ended.
            next_at = start + number * args.period
            while not stop and time.monotonic() < next_at:
                time.sleep(min(0.01, max(0.0, next_at - time.monotonic())))


if __name__ == "__main__":
    main()
