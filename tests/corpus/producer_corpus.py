#!/usr/bin/python3
"""Real-producer corpus: EPS and PostScript files written by netpbm, ImageMagick, Pillow,
Ghostscript, cairo, matplotlib, gnuplot, groff, enscript and graphviz, grey and colour,
small and large, and pages that set their own size, fractional boxes and bare "%!" starts
made here. Each is loaded by ruduzu and compared with Ghostscript's own render (-dEPSCrop for
EPSF, the document's first page otherwise; at 72 dpi and, for the EPSF, 150 dpi too): the
size equal, the mean absolute grey difference at most 1, and `ruduzu info` giving the size
the load gave.

Prints one line per file and a summary per producer (loads, size equal, worst mean grey
difference); exits 1 when a file fails, 77 when a producer is missing."""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageChops, ImageStat
except ImportError:
    print("Pillow is not installed (scripts/setup.sh test)")
    sys.exit(77)

# Mean absolute grey difference allowed (0..255): anti-aliased edges may sit half a pixel
# apart, and renderers round image samples differently.
MAX_MEAN_DIFFERENCE = 1.0
PROGRAMS = ["gs", "pnmtops", "gnuplot", "groff", "enscript", "dot"]
# Debian's ImageMagick policy forbids the EPS coder outright; a policy file of our own can
# add rights but cannot lift a "none" rule, so the same writers are used under the names
# the policy leaves open (epsf is the level 1 EPS writer, ept2/ept3 the EPT writers).
CONVERT = "/usr/bin/convert"

MAGICK_POLICY = """<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="coder" rights="read|write" pattern="{EPSF,EPS2,EPS3,EPT2,EPT3}" />
</policymap>
"""


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def write_images(folder):
    """Grey and colour sources: gradients with edges, 100 x 60 and 2000 x 2000."""
    sources = {}
    for name, (w, h) in {"small": (100, 60), "large": (2000, 2000)}.items():
        grey = Image.new("L", (w, h))
        grey.putdata([((x * 255) // w + (64 if (x // 10 + y // 10) % 2 else 0)) % 256
                      for y in range(h) for x in range(w)])
        colour = Image.merge("RGB", (grey, grey.transpose(Image.FLIP_LEFT_RIGHT),
                                     grey.transpose(Image.FLIP_TOP_BOTTOM)))
        for kind, image in (("grey", grey), ("colour", colour)):
            path = os.path.join(folder, "%s-%s.%s" % (kind, name, "pgm" if kind == "grey" else "ppm"))
            image.save(path)
            sources[(kind, name)] = path
    return sources


def make_corpus(folder):
    """(producer, path) for every file, made here."""
    sources = write_images(folder)
    made = []

    def out(name):
        return os.path.join(folder, name)

    # netpbm: also one point a pixel, no centring, so the box is the image.
    for kind in ("grey", "colour"):
        # As users run it: centred on a letter page at 300 dpi.
        path = out("pnmtops-default-%s-small.eps" % kind)
        with open(path, "wb") as f:
            f.write(run(["pnmtops", sources[(kind, "small")]]).stdout)
        made.append(("netpbm pnmtops default", path))
    netpbm = [("plain", []), ("psfilter", ["-psfilter"]),
              ("psfilter-ascii85", ["-psfilter", "-ascii85"]),
              ("psfilter-flate", ["-psfilter", "-flate"]),
              ("psfilter-flate-ascii85", ["-psfilter", "-flate", "-ascii85"]),
              ("psfilter-rle", ["-psfilter", "-rle"]), ("rle", ["-rle"])]
    for label, flags in netpbm:
        for kind in ("grey", "colour"):
            sizes = ("small", "large") if label == "plain" and kind == "grey" else ("small",)
            for size in sizes:
                path = out("pnmtops-%s-%s-%s.eps" % (label, kind, size))
                with open(path, "wb") as f:
                    f.write(run(["pnmtops", "-noturn", "-nocenter", "-dpi", "72"] + flags +
                                [sources[(kind, size)]]).stdout)
                made.append(("netpbm pnmtops " + label, path))

    magick = out("magick")
    os.makedirs(magick, exist_ok=True)
    with open(os.path.join(magick, "policy.xml"), "w") as f:
        f.write(MAGICK_POLICY)
    env = dict(os.environ, MAGICK_CONFIGURE_PATH=magick)
    for coder in ("epsf", "eps2", "eps3", "ept2", "ept3"):
        for kind in ("grey", "colour"):
            sizes = ("small", "large") if coder == "eps2" and kind == "colour" else ("small",)
            for size in sizes:
                path = out("magick-%s-%s-%s.eps" % (coder, kind, size))
                run([CONVERT, sources[(kind, size)], "%s:%s" % (coder, path)], env=env)
                made.append(("ImageMagick " + coder, path))

    for kind in ("grey", "colour"):
        for size in ("small", "large") if kind == "colour" else ("small",):
            path = out("pillow-%s-%s.eps" % (kind, size))
            Image.open(sources[(kind, size)]).save(path, "EPS")
            made.append(("Pillow", path))

    drawing = out("drawing.ps")
    with open(drawing, "w") as f:
        f.write("%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                "0.2 setgray 20 20 moveto 280 180 lineto 6 setlinewidth stroke\n"
                "1 0 0 setrgbcolor 150 100 60 0 360 arc fill\n"
                "/Helvetica findfont 24 scalefont setfont 0 setgray 30 150 moveto (Ruduzu) show\n"
                "showpage\n")
    for label, source in (("vector", drawing), ("image", sources[("grey", "small")])):
        if label == "image":
            ps = out("gs-image-source.ps")
            with open(ps, "wb") as f:
                f.write(run(["pnmtops", "-noturn", "-nocenter", "-dpi", "72", source]).stdout)
            source = ps
        path = out("gs-eps2write-%s.eps" % label)
        run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write",
             "-sOutputFile=" + path, source])
        made.append(("Ghostscript eps2write", path))

    cairo_script = """
import cairo, sys
for path, w, h, colour in ((sys.argv[1], 240, 160, True), (sys.argv[2], 200, 120, False)):
    s = cairo.PSSurface(path, w, h)
    s.set_eps(True)
    c = cairo.Context(s)
    c.set_source_rgb(0.1, 0.4, 0.8) if colour else c.set_source_rgb(0.3, 0.3, 0.3)
    c.rectangle(20, 20, w - 40, h - 40)
    c.fill()
    c.set_source_rgb(1, 0.8, 0) if colour else c.set_source_rgb(0.9, 0.9, 0.9)
    c.arc(w / 2, h / 2, h / 4, 0, 6.283)
    c.fill()
    c.show_page()
    s.finish()
"""
    paths = (out("cairo-colour.eps"), out("cairo-grey.eps"))
    run([sys.executable, "-c", cairo_script, *paths])
    made += [("cairo", p) for p in paths]

    plot_script = """
import sys
import matplotlib
matplotlib.use("ps")
import matplotlib.pyplot as plt
for path, colour in ((sys.argv[1], True), (sys.argv[2], False)):
    fig, ax = plt.subplots(figsize=(4, 3))
    ax.plot([0, 1, 2, 3], [1, 3, 2, 4], color="tab:red" if colour else "black")
    ax.set_title("ruduzu")
    fig.savefig(path, format="eps")
"""
    paths = (out("matplotlib-colour.eps"), out("matplotlib-grey.eps"))
    run([sys.executable, "-c", plot_script, *paths], env=dict(os.environ, MPLCONFIGDIR=folder))
    made += [("matplotlib", p) for p in paths]

    for label, terminal in (("colour", "postscript eps color"), ("grey", "postscript eps mono")):
        path = out("gnuplot-%s.eps" % label)
        run(["gnuplot", "-e", "set terminal %s; set output '%s'; plot sin(x), cos(x)" %
             (terminal, path)])
        made.append(("gnuplot", path))

    man = out("page.man")
    with open(man, "w") as f:
        f.write(".TH RUDUZU 1\n.SH NAME\nruduzu \\- EPS files to raster images\n"
                ".SH DESCRIPTION\nA page of text set by groff, for the corpus.\n")
    path = out("groff-page.ps")
    with open(path, "wb") as f:
        f.write(run(["groff", "-man", "-Tps", man]).stdout)
    made.append(("groff -Tps", path))

    # Documents that set their page: enscript's pages, graphviz, a cairo document, and a
    # Letter page asked for by its media alone.
    text = out("text.txt")
    with open(text, "w") as f:
        f.write("A page of text set by enscript, for the corpus.\n" * 20)
    path = out("enscript-page.ps")
    run(["enscript", "-q", "--media=A4", "-p", path, text])
    made.append(("enscript", path))
    path = out("graphviz-dot.ps")
    with open(path, "wb") as f:
        f.write(run(["dot", "-Tps"], input=b"digraph { ruduzu -> eps; eps -> png }").stdout)
    made.append(("graphviz dot -Tps", path))
    path = out("cairo-document.ps")
    run([sys.executable, "-c", "import cairo, sys\n"
         "s = cairo.PSSurface(sys.argv[1], 595, 842)\nc = cairo.Context(s)\n"
         "c.rectangle(100, 100, 200, 300)\nc.fill()\ns.show_page()\ns.finish()\n", path])
    made.append(("cairo document", path))

    # Fractional boxes (as asymptote, METAPOST and dvips -E write them) and the starts an
    # interpreter takes: a bare "%!", blank lines before it.
    for label, start, hires in (
            ("fractional", "%!PS-Adobe-3.0 EPSF-3.0", "10.3 20.6 261.4 170.9"),
            ("fractional-negative", "%!PS-Adobe-3.0 EPSF-3.0", "-45.91 58.97 89.59 178.97"),
            ("bare-start", "%!", None), ("blank-lines", "\n\n%!PS-Adobe-3.0 EPSF-3.0", None)):
        path = out("made-%s.eps" % label)
        with open(path, "w") as f:
            f.write(start + "\n%%BoundingBox: " +
                    ("-46 20 262 179" if hires else "10 20 263 171") + "\n" +
                    ("%%HiResBoundingBox: " + hires + "\n" if hires else "") +
                    "%%EndComments\n0.3 setlinewidth 0 0 moveto 300 200 lineto stroke\n"
                    "/Helvetica findfont 17 scalefont setfont 33.3 57.7 moveto (Ag) show\n"
                    "120 100 40 0 360 arc 0.5 setgray fill showpage\n")
        made.append(("made here: " + label, path))
    return made


def is_epsf(data):
    """EPSF on the first line that starts "%!", or a binary EPS file."""
    if data[:4] == b"\xc5\xd0\xd3\xc6":
        return True
    first = data.lstrip(b"\r\n \t").split(b"\n", 1)[0]
    return first.startswith(b"%!") and b"EPSF" in first


def reference(path, folder, dpi, source):
    """Ghostscript's own render, made grey as ours is: the first page of a document whose page
    comes from its media, its /PageSize or the paper (Ghostscript takes the page it sets);
    -dEPSCrop for EPSF, and for a page at a box, a copy of the file whose first line says
    EPSF (and, for a page's box, whose %%BoundingBox is that box)."""
    with open(path, "rb") as f:
        data = f.read()
    if source in ("bounding-box", "page-bounding-box") and data[:4] != b"\xc5\xd0\xd3\xc6":
        body = data[data.index(b"%!"):].split(b"\n", 1)[1]
        header = b"%!PS-Adobe-3.0 EPSF-3.0\n"
        if source == "page-bounding-box":
            box = re.search(rb"^%%PageBoundingBox:([^\r\n]*)", data, re.M).group(1)
            header += b"%%BoundingBox:" + box + b"\n"
        path = os.path.join(folder, os.path.basename(path) + ".epsf")
        with open(path, "wb") as f:
            f.write(header + body)
        data = header
    target = os.path.join(folder, "%s.%s.ref.ppm" % (os.path.basename(path), dpi))
    args = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r" + dpi,
            "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFirstPage=1", "-dLastPage=1",
            "-sOutputFile=" + target]
    if is_epsf(data):
        args.append("-dEPSCrop")
    run(args + [path])
    return Image.open(target).convert("L")


def check_at(path, ruduzu, folder, dpi, result):
    """One resolution: False with result["why"] set when the file fails there."""
    info = subprocess.run([ruduzu, "info", "--json", "--resolution", dpi, path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    fields = json.loads(info.stdout.decode() or "{}")
    result["road"] = fields.get("road", "")
    result["pageSource"] = fields.get("pageSource", "")
    output = os.path.join(folder, "%s.%s.png" % (os.path.basename(path), dpi))
    load = subprocess.run([ruduzu, "load", "--resolution", dpi, path, "-o", output],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if load.returncode != 0:
        result["why"] = "load failed: " + load.stderr.decode().strip()
        return False
    result["loads"] = True
    ours = Image.open(output).convert("L")
    theirs = reference(path, folder, dpi, result["pageSource"])
    result["size"] = "%dx%d" % ours.size
    result["reference"] = "%dx%d" % theirs.size
    if (fields.get("width"), fields.get("height")) != ours.size:
        result["why"] = "info says %sx%s at %s dpi" % (fields.get("width"), fields.get("height"),
                                                      dpi)
        return False
    if ours.size != theirs.size:
        result["sizeEqual"] = False
        result["why"] = "size differs from Ghostscript's at %s dpi" % dpi
        return False
    result["sizeEqual"] = True
    difference = ImageStat.Stat(ImageChops.difference(ours, theirs)).mean[0]
    result["difference"] = round(max(difference, result.get("difference", 0.0)), 3)
    if difference > MAX_MEAN_DIFFERENCE:
        result["why"] = "mean grey difference %.3f at %s dpi" % (difference, dpi)
        return False
    return True


def check(producer, path, ruduzu, folder):
    result = {"producer": producer, "file": os.path.basename(path), "ok": False,
              "loads": False, "sizeEqual": False}
    with open(path, "rb") as f:
        epsf = is_epsf(f.read(65536))
    for dpi in ("72", "150") if epsf or path.endswith(".eps") else ("72",):
        if not check_at(path, ruduzu, folder, dpi, result):
            return result
    result["ok"] = True
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ruduzu", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="make the corpus in this folder and keep it")
    options = parser.parse_args()
    missing = [p for p in PROGRAMS if shutil.which(p) is None]
    if not os.path.exists(CONVERT):
        missing.append(CONVERT)
    for module in ("cairo", "matplotlib"):
        try:
            __import__(module)
        except ImportError:
            missing.append("python3-" + module)
    if missing:
        print("not installed (scripts/setup.sh test): " + ", ".join(missing))
        return 77
    folder = options.keep or tempfile.mkdtemp(prefix="ruduzu-corpus-")
    os.makedirs(folder, exist_ok=True)
    try:
        corpus = make_corpus(folder)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            results = list(pool.map(lambda c: check(c[0], c[1], options.ruduzu, folder), corpus))
    finally:
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    for r in results:
        print("%-4s %-44s %-13s %-17s %-10s %-10s %6s %s" % (
            "ok" if r["ok"] else "FAIL", r["file"], r.get("road", ""), r.get("pageSource", ""),
            r.get("size", ""), r.get("reference", ""), r.get("difference", ""),
            r.get("why", "")))
    print()
    producers = {}
    for r in results:
        tally = producers.setdefault(r["producer"], [0, 0, 0, 0, 0.0])
        tally[0] += 1
        tally[1] += r["loads"]
        tally[2] += r["sizeEqual"]
        tally[3] += r["ok"]
        tally[4] = max(tally[4], r.get("difference", 0.0))
    print("| producer | files | loads | size equal | pass | worst mean grey difference |")
    print("|---|---|---|---|---|---|")
    for name, (files, loads, equal, passed, worst) in producers.items():
        print("| %s | %d | %d | %d | %d | %.3f |" % (name, files, loads, equal, passed, worst))
    return 0 if all(r["ok"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
