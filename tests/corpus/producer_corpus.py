#!/usr/bin/python3
"""Real-producer corpus: EPS and PostScript files written by netpbm, ImageMagick, Pillow,
Ghostscript, cairo, matplotlib, gnuplot, groff, enscript and graphviz, grey and colour,
small and large, and pages that set their own size, fractional boxes and bare "%!" starts
made here. Each is loaded by ruduzu and compared with Ghostscript's own render (-dEPSCrop for
EPSF, the document's first page otherwise; at 72 and 150 dpi, fractional boxes at 96 and
300 dpi too): the size equal, the mean absolute grey difference at most 1, and `ruduzu info`
giving the size the load gave.

Prints one line per file and a table per producer (see ghostscript_compare.py); exits 1 when
a file fails, 77 when a producer is missing."""

import os
import shutil
import sys

try:
    from PIL import Image
except ImportError:
    print("Pillow is not installed (scripts/setup.sh test)")
    sys.exit(77)

from ghostscript_compare import run, run_corpus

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


def missing():
    """What scripts/setup.sh test installs and this machine lacks."""
    lacking = [p for p in PROGRAMS if shutil.which(p) is None]
    if not os.path.exists(CONVERT):
        lacking.append(CONVERT)
    for module in ("cairo", "matplotlib"):
        try:
            __import__(module)
        except ImportError:
            lacking.append("python3-" + module)
    return lacking


ROUNDING = ("72", "96", "150", "300")

if __name__ == "__main__":
    sys.exit(run_corpus(make_corpus, missing(), {"made here: fractional": ROUNDING,
                                                 "made here: fractional-negative": ROUNDING}))
