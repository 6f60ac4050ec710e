#!/usr/bin/env python3
"""SIGKILL at random moments of confined renders, under full processor load: nothing of the
tool may stay alive. Each run is `ruduzu convert -j 15` over EPS files that Ghostscript
renders (confined where bubblewrap works), in a session of its own; a random moment into it
the tool gets SIGKILL, and 2 s later no process of that session may be alive. The driver is
a child subreaper that reaps everything, as a working init would, so that only the living
are counted; zombies it reaped are counted apart.

Usage: tests/stress/kill_confined_renders.py [--tool build/bin/ruduzu] [--kills 100]
Prints one line per finding and a closing line "N passed, N failed"; exits 1 on any
survivor.
"""

import argparse
import ctypes
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36


def session_processes(session):
    """(pid, state, name) of every process of the session but zombies."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1 : text.rindex(")")]
        fields = text[text.rindex(")") + 2 :].split()
        state, sid = fields[0], int(fields[3])
        if sid == session and state != "Z":
            found.append((int(entry), state, name))
    return found


def reap_all():
    reaped = 0
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return reaped
        if pid == 0:
            return reaped
        reaped += 1


def write_inputs(folder, count):
    """EPS files that take Ghostscript a while: many filled circles."""
    os.makedirs(folder)
    body = "".join(
        f"{x} {y} {r} 0 360 arc fill\n"
        for x, y, r in ((i * 7 % 500, i * 13 % 500, 3 + i % 20) for i in range(3000))
    )
    for i in range(count):
        with open(os.path.join(folder, f"page{i}.eps"), "w") as out:
            out.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 500 500\n%%EndComments\n")
            out.write(f"{i % 10 / 10} setgray\n" + body + "showpage\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/bin/ruduzu")
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--seed", type=int, default=None)
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    rng = random.Random(options.seed)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cannot become a child subreaper")
    version = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
    print(next(line for line in version.splitlines() if line.startswith("confinement:")))

    load = []
    for _ in range(os.cpu_count() or 1):
        pid = os.fork()
        if pid == 0:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            while True:
                pass
        load.append(pid)

    survivors = 0
    reaped = 0
    with tempfile.TemporaryDirectory() as work:
        inputs = os.path.join(work, "in")
        write_inputs(inputs, 30)
        # How long a whole run takes under this load: the kills fall anywhere in it.
        started = time.monotonic()
        subprocess.run([tool, "convert", "--quiet", "-j", "15", "--to", "png", "-d",
                        os.path.join(work, "timing"), "-r", inputs], check=False)
        span = time.monotonic() - started
        print(f"one run under load: {span:.2f} s")
        for kill in range(options.kills):
            outputs = os.path.join(work, f"out{kill}")
            run = subprocess.Popen(
                [tool, "convert", "--quiet", "-j", "15", "--to", "png", "-d", outputs, "-r", inputs],
                start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, span))
            run.send_signal(signal.SIGKILL)
            run.wait()
            time.sleep(2)
            left = session_processes(run.pid)
            reaped += reap_all()
            if left:
                survivors += 1
                print(f"kill {kill}: alive after 2 s: {left}")
                for pid, _, _ in left:
                    os.kill(pid, signal.SIGKILL)
                time.sleep(0.1)
                reaped += reap_all()
            subprocess.run(["rm", "-rf", outputs], check=False)
    for pid in load:
        os.kill(pid, signal.SIGTERM)
    for pid in load:
        os.waitpid(pid, 0)
    reaped += reap_all()
    print(f"{options.kills} kills, {survivors} with a process alive 2 s later, "
          f"{reaped} zombies left for the reaper")
    print(f"{options.kills - survivors} passed, {survivors} failed")
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
