#!/usr/bin/python3
"""Native resolution against real producers: raster EPS files written at test time by
matplotlib (imshow at several dpi), ImageMagick, Pillow and pnmtops from source images of
known size. `ruduzu load --resolution native` must give the source's width and height and
its pixels (the producers here write samples losslessly): exactly where the producer places
the image on whole points, and where it rounds the image's placement to whole points,
within that rounding (the size still exact, the pixels near the source's on average). A box
the producer rounded out past the image gives a page larger by that rounding, the image in
its corner. `info --resolution native` gives the same size and lists the image. A vector page
and a turned image fall back to the default resolution with a warning.

Prints one line per file; exits 1 when one fails, 77 when a producer is missing."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from PIL import Image
except ImportError:
    print("Pillow or numpy is not installed (scripts/setup.sh test)")
    sys.exit(77)

CONVERT = "/usr/bin/convert"
MAGICK_POLICY = """<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="coder" rights="read|write" pattern="{EPSF,EPS2,EPS3,EPT2,EPT3}" />
</policymap>
"""
# Where a producer rounds the image's placement to whole points, it stretches the image by
# up to a point: the mean absolute difference allowed (0..255) from the smooth source used
# there, where a sample's neighbours differ by about 2 to 3.
ROUNDED_MEAN_DIFFERENCE = 3.0

MATPLOTLIB = """
import sys
import matplotlib
matplotlib.use("ps")
import matplotlib.pyplot as plt
import numpy as np
from PIL import Image
source, dpi, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = np.asarray(Image.open(source))
h, w = data.shape[:2]
fig = plt.figure(figsize=(w / dpi, h / dpi), dpi=dpi)
ax = fig.add_axes([0, 0, 1, 1])
ax.set_axis_off()
ax.imshow(data, interpolation="none", aspect="auto", cmap="gray", vmin=0, vmax=255)
fig.savefig(out, format="eps", dpi=dpi)
"""


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def source(folder, name, w, h, mode, smooth=False):
    """A source image: noise (every sample its own), or a smooth gradient where a producer
    resamples."""
    y, x = np.mgrid[0:h, 0:w]
    if smooth:
        planes = [(x * 255 // max(w - 1, 1)), (y * 255 // max(h - 1, 1)), ((x + y) * 2) % 256]
    else:
        rng = np.random.default_rng(w * 1000 + h)
        planes = [rng.integers(0, 256, (h, w)) for _ in range(3)]
    data = np.stack(planes, axis=2).astype(np.uint8)
    image = Image.fromarray(data, "RGB")
    if mode == "L":
        image = image.convert("L")
    path = os.path.join(folder, "%s.%s" % (name, "pgm" if mode == "L" else "png"))
    image.save(path)
    return path


def make_cases(folder):
    """(label, path, source, how) for every file; how: exact, rounded (placement rounded to
    points), box-out (a box rounded out past the image)."""
    cases = []

    def out(name):
        return os.path.join(folder, name)

    for dpi, w, h, how in ((72, 120, 90, "exact"), (100, 125, 75, "exact"),
                           (150, 150, 100, "exact"), (300, 300, 150, "exact"),
                           (50, 120, 90, "rounded"), (100, 120, 90, "rounded"),
                           (150, 120, 90, "rounded")):
        src = source(folder, "mpl-%d-%dx%d" % (dpi, w, h), w, h, "RGB", how == "rounded")
        path = out("matplotlib-%d-%dx%d.eps" % (dpi, w, h))
        run(["/usr/bin/python3", "-c", MATPLOTLIB, src, str(dpi), path])
        cases.append(("matplotlib imshow %d dpi" % dpi, path, src, how))

    colour = source(folder, "colour", 137, 71, "RGB")
    grey = source(folder, "grey", 150, 64, "L")
    magick = out("magick")
    os.makedirs(magick, exist_ok=True)
    with open(os.path.join(magick, "policy.xml"), "w") as f:
        f.write(MAGICK_POLICY)
    env = dict(os.environ, MAGICK_CONFIGURE_PATH=magick)
    for coder, density, how in (("epsf", None, "exact"), ("eps2", None, "exact"),
                                ("eps3", None, "exact"), ("eps3", 150, "exact"),
                                ("eps2", 150, "box-out")):
        for kind, src in (("colour", colour), ("grey", grey)):
            path = out("magick-%s-%s-%s.eps" % (coder, density or "default", kind))
            flags = ["-units", "PixelsPerInch", "-density", str(density)] if density else []
            run([CONVERT, src] + flags + ["%s:%s" % (coder, path)], env=env)
            cases.append(("ImageMagick %s density %s" % (coder, density or "default"), path, src,
                          how))

    for kind, src in (("colour", colour), ("grey", grey)):
        path = out("pillow-%s.eps" % kind)
        Image.open(src).save(path, "EPS")
        cases.append(("Pillow", path, src, "exact"))

    ppm = out("colour.ppm")
    Image.open(colour).save(ppm)
    for dpi in (72, 150, 300):
        for kind, src in (("colour", ppm), ("grey", grey)):
            path = out("pnmtops-%d-%s.eps" % (dpi, kind))
            with open(path, "wb") as f:
                f.write(run(["pnmtops", "-noturn", "-nocenter", "-dpi", str(dpi), src]).stdout)
            # 137 samples at 150 or 300 dpi are no whole number of points: the box is rounded
            # out past the image.
            exact = kind == "grey" or dpi == 72
            cases.append(("pnmtops %d dpi" % dpi, path, colour if kind == "colour" else grey,
                          "exact" if exact else "box-out"))
    return cases


def pixels(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def native(ruduzu, path, folder):
    """(info, load's raster or None, load's warnings)."""
    info = json.loads(run([ruduzu, "info", "--json", "--resolution", "native", path]).stdout)
    output = os.path.join(folder, os.path.basename(path) + ".png")
    load = subprocess.run([ruduzu, "load", "--resolution", "native", path, "-o", output],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    raster = pixels(output) if load.returncode == 0 else None
    return info, raster, load.stderr.decode()


def check(ruduzu, folder, label, path, src, how):
    info, got, _ = native(ruduzu, path, folder)
    want = pixels(src)
    h, w = want.shape[:2]
    if got is None:
        return "load failed"
    gh, gw = got.shape[:2]
    if (info["width"], info["height"]) != (gw, gh):
        return "info says %dx%d, load gave %dx%d" % (info["width"], info["height"], gw, gh)
    if not any((i["width"], i["height"]) == (w, h) for i in info.get("images", [])):
        return "info lists no %dx%d image: %s" % (w, h, info.get("images"))
    if how == "box-out":
        if not (w <= gw <= w + 5 and h <= gh <= h + 5):
            return "%dx%d for a %dx%d image in a box rounded out" % (gw, gh, w, h)
        # The image stands in one corner of the larger page.
        crops = [got[y:y + h, x:x + w] for y in (0, gh - h) for x in (0, gw - w)]
        if not any(np.array_equal(c, want) for c in crops):
            return "no corner of the %dx%d page holds the source's pixels" % (gw, gh)
        return None
    elif (gw, gh) != (w, h):
        return "%dx%d, not the source's %dx%d" % (gw, gh, w, h)
    if how == "rounded":
        mean = np.mean(np.abs(got - want))
        if mean > ROUNDED_MEAN_DIFFERENCE:
            return "mean difference %.2f from the source" % mean
        return None
    if not np.array_equal(got, want):
        return "pixels differ from the source at %d places" % np.sum(np.any(got != want, axis=2))
    return None


def check_fallbacks(ruduzu, folder):
    """A vector page and a turned image: the default resolution, with the warning."""
    failures = []
    vector = os.path.join(folder, "vector.eps")
    with open(vector, "w") as f:
        f.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                "0 setgray 10 10 80 30 rectfill showpage\n")
    turned = os.path.join(folder, "pnmtops-turned.eps")
    with open(turned, "wb") as f:
        f.write(run(["pnmtops", "-turn", "-nocenter", "-dpi", "72",
                     os.path.join(folder, "colour.ppm")]).stdout)
    for label, path, words, size in (("vector page", vector, "no image on the page", (100, 50)),
                                     ("turned image", turned, "is rotated or skewed", (71, 137))):
        info, got, warnings = native(ruduzu, path, folder)
        said = " ".join(info.get("warnings", []))
        problem = None
        if words not in said or words not in warnings:
            problem = "no warning %r (info: %r; load: %r)" % (words, said, warnings.strip())
        elif "rendering at the default resolution, 72 dpi" not in said:
            problem = "the warning names no default: " + said
        elif got is None or (got.shape[1], got.shape[0]) != size:
            problem = "not the default size %dx%d" % size
        print("%-34s %s" % (label, problem or "falls back"))
        if problem:
            failures.append(label)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ruduzu", required=True)
    args = parser.parse_args()
    for program in ("gs", "pnmtops", CONVERT):
        if shutil.which(program) is None:
            print(program + " is not installed (scripts/setup.sh test)")
            return 77
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("matplotlib is not installed (scripts/setup.sh test)")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for label, path, src, how in make_cases(folder):
            problem = check(args.ruduzu, folder, label, path, src, how)
            print("%-34s %-40s %s" % (label, os.path.basename(path), problem or "native"))
            if problem:
                failures.append(path)
        failures += check_fallbacks(args.ruduzu, folder)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
