#!/usr/bin/env python3
"""Renders inside a PID namespace whose first process never reaps, as in a container whose
init is a plain program: whatever a render leaves for init to reap stays there as a zombie.
The first process (this script again, run by `unshare --pid --fork --mount-proc`) starts a
shell that runs the renders one after the other, never waits for anything, and when the
shell is done counts the zombies of the namespace other than the shell itself.

Usage: tests/stress/renders_under_lazy_init.py [--tool build/bin/ruduzu] [--renders 200]
(as root, or where unshare may make a PID namespace). Prints the count and a closing line
"N passed, N failed"; exits 1 when any zombie is left.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

EPS = ("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n"
       "0.5 setgray 10 10 180 80 rectfill /Times-Roman findfont 24 scalefont setfont\n"
       "20 40 moveto (zombies?) show showpage\n")


def states():
    """pid -> (state, name) of every process this namespace's /proc shows."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        found[int(entry)] = (text[text.rindex(")") + 2], text[text.index("(") + 1:text.rindex(")")])
    return found


def first_process(tool, renders, work):
    """Runs as PID 1: starts the renders and never reaps."""
    version = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
    print("inside: " + next(line for line in version.splitlines()
                            if line.startswith("confinement:")))
    eps = os.path.join(work, "page.eps")
    with open(eps, "w") as out:
        out.write(EPS)
    script = (f'i=0; while [ $i -lt {renders} ]; do i=$((i+1)); '
              f'"{tool}" load "{eps}" -o "{work}/page.png" || exit 1; done')
    shell = subprocess.Popen(["/bin/sh", "-c", script])
    # Popen keeps the shell unreaped until asked: it stays a zombie once done.
    while states().get(shell.pid, ("?",))[0] != "Z":
        time.sleep(0.05)
    zombies = [(pid, name) for pid, (state, name) in states().items()
               if state == "Z" and pid != shell.pid]
    print(f"{renders} renders, {len(zombies)} zombies left: "
          f"{', '.join(sorted({name for _, name in zombies}))}")
    print(f"{renders - min(len(zombies), renders)} passed, {min(len(zombies), renders)} failed")
    return 1 if zombies else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/bin/ruduzu")
    parser.add_argument("--renders", type=int, default=200)
    parser.add_argument("--as-first-process", metavar="WORK")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if options.as_first_process:
        if os.getpid() != 1:
            sys.exit("not the first process of a PID namespace")
        return first_process(tool, options.renders, options.as_first_process)
    with tempfile.TemporaryDirectory() as work:
        return subprocess.run(
            ["unshare", "--pid", "--fork", "--mount-proc", sys.executable,
             os.path.abspath(__file__), "--tool", tool, "--renders", str(options.renders),
             "--as-first-process", work]).returncode


if __name__ == "__main__":
    sys.exit(main())
