#!/usr/bin/env python3
"""Interrupts the ruduzu tool at many moments and counts what each interrupt left behind.

Two campaigns, each with SIGTERM and SIGINT:
  render: `ruduzu load` and `ruduzu convert` of binary EPS files whose PostScript never ends
          and which carry a TIFF preview, interrupted at several moments (identification,
          rendering); nothing may appear under an output's name.
  saves:  `ruduzu convert -j 15` of 150 PGM images to EPS, interrupted at random moments;
          outputs finished before the interrupt must equal an uninterrupted run's.
Each run must end by the signal (128 + its number), leave no hidden `.NAME.part-...` folder,
no `ruduzu-run-...` folder in TMPDIR, and no process of the tool's group.

  bench/interrupt_stress.py [--build build] [--runs 150] [--size 2000] [--only render|saves]
"""
import argparse
import filecmp
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = (signal.SIGTERM, signal.SIGINT)
NEVER_ENDING_PAGE = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n{ } loop\n"


def pgm(path, width, height, seed):
    row = bytes((x * 7 + seed) & 0xFF for x in range(width))
    with open(path, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (width, height))
        for y in range(height):
            f.write(row[y % width:] + row[: y % width])


def leftovers(folder):
    """Hidden pending folders anywhere below `folder`."""
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.join(root, n) for n in dirs + files if ".part-" in n]
    return found


def group_alive(pgid):
    """The processes of the group still running (zombies waiting for init aside)."""
    alive = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            with open(f"/proc/{entry}/comm") as f:
                alive.append(f.read().strip())
    return alive


class Campaign:
    def __init__(self, name):
        self.name = name
        self.runs = 0
        self.ended = 0  # runs that had ended (exit 0) when the signal came
        self.faults = {}

    def fault(self, kind, detail):
        self.faults.setdefault(kind, []).append(detail)

    def report(self):
        faults = sum(len(v) for v in self.faults.values())
        print(f"{self.name}: {self.runs} runs, {self.runs - self.ended} interrupted, "
              f"{self.ended} ended first, {faults} faults")
        for kind, details in sorted(self.faults.items()):
            print(f"  {kind}: {len(details)}  (e.g. {details[0]})")
        return faults


def interrupt(tool, arguments, tmp, delay, sig, campaign, label):
    """Runs the tool in a process group of its own, sends `sig` after `delay` seconds and
    checks its ending. Returns whether the signal came before the tool had ended."""
    env = dict(os.environ, TMPDIR=tmp)
    process = subprocess.Popen([tool] + arguments, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    time.sleep(delay)
    ended_first = process.poll() is not None
    if not ended_first:
        process.send_signal(sig)
    code = process.wait()
    campaign.runs += 1
    status = 128 - code if code < 0 else code  # Popen: -N when ended by signal N
    if ended_first or code == 0:
        campaign.ended += 1  # the caller checks that the run was complete
    elif code != -sig:
        campaign.fault("exit status not 128 + the signal", f"{label}: {status} for {128 + sig}")
    deadline = time.monotonic() + 2
    while group_alive(process.pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    alive = group_alive(process.pid)
    if alive:
        campaign.fault("process of the tool's group alive 2 s later", f"{label}: {alive}")
    if os.listdir(tmp):
        campaign.fault("left in TMPDIR", f"{label}: {os.listdir(tmp)}")
        for name in os.listdir(tmp):
            shutil.rmtree(os.path.join(tmp, name), ignore_errors=True)
    return code


def render_campaign(tool, samplegen, work, runs):
    campaign = Campaign("render of a binary EPS with a TIFF preview")
    never = os.path.join(work, "never.ps")
    with open(never, "wb") as f:
        f.write(NEVER_ENDING_PAGE)
    inputs = os.path.join(work, "render-in")
    os.mkdir(inputs)
    first = os.path.join(inputs, "slow0.eps")
    subprocess.run([samplegen, "eps", first, "--sample-tiff", "--ps", never], check=True)
    for i in range(1, 15):
        shutil.copy(first, os.path.join(inputs, f"slow{i}.eps"))
    tmp = os.path.join(work, "render-tmp")
    os.mkdir(tmp)
    out = os.path.join(work, "render-out")
    moments = [0.0, 0.005, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0]
    for run in range(runs):
        sig = SIGNALS[run % 2]
        delay = moments[(run // 2) % len(moments)] + random.uniform(0, 0.01)
        os.mkdir(out)
        if run % 4 < 2:
            args = ["load", first, "-o", os.path.join(out, "slow0.png")]
            label = f"load, {signal.Signals(sig).name} at {delay:.3f} s"
        else:
            args = ["convert", "-q", "-j", "15", "-d", out] + sorted(
                os.path.join(inputs, n) for n in os.listdir(inputs))
            label = f"convert -j 15, {signal.Signals(sig).name} at {delay:.3f} s"
        if interrupt(tool, args, tmp, delay, sig, campaign, label) == 0:
            campaign.fault("a render that never ends succeeded", label)
        left = os.listdir(out)
        outputs = [n for n in left if ".part-" not in n]
        if outputs:
            campaign.fault("an output under its final name", f"{label}: {outputs[:3]}")
        if leftovers(out):
            campaign.fault("a pending folder left", f"{label}: {leftovers(out)[:2]}")
        shutil.rmtree(out)
    return campaign.report()


def saves_campaign(tool, work, runs, size):
    campaign = Campaign(f"150 saves of {size} x {size} PGM to EPS at -j 15")
    inputs = os.path.join(work, "saves-in")
    os.mkdir(inputs)
    names = []
    for i in range(150):
        path = os.path.join(inputs, f"image{i:03d}.pgm")
        pgm(path, size, size, i)
        names.append(path)
    tmp = os.path.join(work, "saves-tmp")
    os.mkdir(tmp)
    reference = os.path.join(work, "saves-reference")
    times = []
    for _ in range(3):
        shutil.rmtree(reference, ignore_errors=True)
        started = time.monotonic()
        subprocess.run([tool, "convert", "-q", "-j", "15", "-d", reference] + names, check=True,
                       stdout=subprocess.DEVNULL)
        times.append(time.monotonic() - started)
    whole = min(times)
    print(f"an uninterrupted run takes {whole:.2f} s (best of 3)")
    out = os.path.join(work, "saves-out")
    partial = 0
    interrupted = 0
    for run in range(runs):
        sig = SIGNALS[run % 2]
        delay = random.uniform(0, whole * 0.7)
        label = f"{signal.Signals(sig).name} at {delay:.3f} s"
        os.mkdir(out)
        code = interrupt(tool, ["convert", "-q", "-j", "15", "-d", out] + names, tmp, delay, sig,
                         campaign, label)
        if leftovers(out):
            campaign.fault("a pending folder left", f"{label}: {leftovers(out)[:2]}")
        done = [n for n in os.listdir(out) if ".part-" not in n]
        if code == 0 and len(done) != len(names):
            campaign.fault("exit 0 with outputs missing", f"{label}: {len(done)}")
        if code != 0:
            partial += len(done)
            interrupted += 1
        for name in done:
            if not filecmp.cmp(os.path.join(out, name), os.path.join(reference, name),
                               shallow=False):
                campaign.fault("an output that differs from the uninterrupted run's",
                               f"{label}: {name}")
        shutil.rmtree(out)
    print(f"outputs finished before the interrupt: {partial / max(interrupted, 1):.1f} of 150 "
          "an interrupted run on average")
    return campaign.report()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=150, help="interrupted runs of each campaign")
    parser.add_argument("--size", type=int, default=2000, help="side of the saved images")
    parser.add_argument("--only", choices=("render", "saves"))
    args = parser.parse_args()
    binaries = os.path.abspath(os.path.join(args.build, "bin"))
    tool = os.path.join(binaries, "ruduzu")
    samplegen = os.path.join(binaries, "ruduzu_samplegen")
    work = tempfile.mkdtemp(prefix="ruduzu-interrupts-")
    try:
        faults = 0
        if args.only != "saves":
            faults += render_campaign(tool, samplegen, work, args.runs)
        if args.only != "render":
            faults += saves_campaign(tool, work, args.runs, args.size)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
