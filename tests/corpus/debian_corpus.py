#!/usr/bin/python3
"""Debian corpus: the PostScript and EPS files that Debian's packages ship (PSTricks' and TeX
Live's EPS files and documentation examples, pstoedit's examples, groff's and plotutils'
documents, many gzipped) and files made at test time by the producers those packages hold
(fig2dev over xfig's libraries, a2ps, enscript, graphviz, plotutils, METAPOST, dvips -E,
asymptote, groff, grace; epstool's and ps2epsi's previews of some of them). From them, the starts an interpreter takes are made too: a bare "%!" or
"%!" before other text, blank lines, a byte-order mark, a printer job header, gzip; and the
documents once more at --crop box.

Each file is loaded by ruduzu and compared with Ghostscript's own render (see
ghostscript_compare.py); files Ghostscript fails on are listed, not counted. Prints one line
per file and a table per producer; exits 1 when a file fails, 77 when a package that
scripts/setup.sh test installs is missing."""

import glob
import gzip
import hashlib
import os
import shutil
import sys

try:
    import PIL  # noqa: F401  (ghostscript_compare needs it)
except ImportError:
    print("Pillow is not installed (scripts/setup.sh test)")
    sys.exit(77)

from ghostscript_compare import is_epsf, run, run_corpus

TEXMF = "/usr/share/texlive/texmf-dist"
DOC = "/usr/share/doc"
# Shipped files: producer, the globs that must match at least one file (the package is
# installed by scripts/setup.sh test), and globs taken when present.
SHIPPED = [
    ("PSTricks (texlive-pstricks)", [TEXMF + "/tex/latex/pst-flags/Flags/*.eps",
                                     TEXMF + "/tex/latex/pst-poker/*.eps"], []),
    ("TeX Live documentation examples", [DOC + "/texlive-doc/generic/epsf/**/*.*ps*"],
     [DOC + "/texlive-doc/**/*.eps", DOC + "/texlive-doc/**/*.eps.gz",
      DOC + "/texlive-doc/**/*.ps.gz", TEXMF + "/tex/latex/beamer/*.eps",
      TEXMF + "/tex/latex/lwarp/*.eps"]),
    ("pstoedit examples", [DOC + "/pstoedit/examples/*.ps"], []),
    ("groff examples (gzip)", [DOC + "/groff-base/examples/**/*.ps.gz"],
     [DOC + "/groff-base/examples/**/*.eps.gz", DOC + "/groff-base/*.ps.gz"]),
    ("plotutils pic2plot (gzip)", [DOC + "/plotutils/pic2plot/*.ps.gz"], []),
    ("Debian manuals (gzip)", [], [DOC + "/gdb/refcard.ps.gz", DOC + "/bzip2/manual.ps.gz",
                                   DOC + "/lzop/lzop.ps.gz", DOC + "/man-db/*.ps.gz"]),
]
XFIG_LIBRARIES = "/usr/share/xfig/Libraries"
# Fractional boxes are checked at the resolutions whose rounding differs most too.
EVERY_ROUNDING = ("72", "96", "150", "300")
RESOLUTIONS = {"METAPOST": EVERY_ROUNDING, "dvips -E": EVERY_ROUNDING,
               "asymptote": EVERY_ROUNDING}
PROGRAMS = ["gs", "fig2dev", "a2ps", "enscript", "dot", "neato", "graph", "pic2plot", "mpost",
            "tex", "dvips", "asy", "groff", "pstoedit", "epstool", "ps2epsi", "gracebat"]
TEXT = ("Ruduzu renders PostScript as Ghostscript renders it.\n" * 3 +
        "\tA tab, a long line that the printer wraps at its margin, and some more words "
        "to fill it out past eighty columns.\n") * 6


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    return path


def shipped(folder):
    """Copies of the shipped files under unique names, one of each content."""
    made, seen = [], set()
    for producer, required, optional in SHIPPED:
        paths = []
        for pattern in required + optional:
            matches = sorted(glob.glob(pattern, recursive=True))
            if pattern in required and not matches:
                raise FileNotFoundError(pattern)
            paths += matches
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            digest = hashlib.sha1(data).hexdigest()
            if digest in seen:
                continue
            seen.add(digest)
            parent = os.path.basename(os.path.dirname(path))
            copy = os.path.join(folder, "shipped-%s-%s" % (parent, os.path.basename(path)))
            made.append((producer, write(copy, data)))
    return made


def xfig(folder):
    """fig2dev: two drawings of each of xfig's libraries as EPS, and pages of its examples
    as PostScript documents on A4 and Letter, one landscape."""
    made = []
    for library in sorted(os.listdir(XFIG_LIBRARIES)):
        figures = sorted(glob.glob(os.path.join(XFIG_LIBRARIES, library, "**", "*.fig"),
                                   recursive=True))
        for figure in {figures[0], figures[len(figures) // 2]} if figures else ():
            path = os.path.join(folder, "fig2dev-%s-%s.eps" % (
                library, os.path.basename(figure)[:-4]))
            run(["fig2dev", "-L", "eps", figure, path])
            made.append(("fig2dev -L eps (xfig-libs)", path))
    examples = sorted(glob.glob(os.path.join(XFIG_LIBRARIES, "Examples", "*.fig")))
    for figure, flags in ((examples[0], ["-z", "A4"]), (examples[1], ["-z", "Letter", "-l", "x"]),
                          (examples[2], ["-z", "Letter", "-c"])):
        path = os.path.join(folder, "fig2dev-page-%s.ps" % os.path.basename(figure)[:-4])
        run(["fig2dev", "-L", "ps"] + flags + [figure, path])
        made.append(("fig2dev -L ps pages", path))
    return made


def text_pages(folder):
    """a2ps and enscript pages of a text, on A4 and Letter, portrait, landscape and two up;
    groff pages on Letter."""
    made = []
    text = write(os.path.join(folder, "page.txt"), TEXT)
    for label, flags in (("a4", ["--medium=A4"]), ("letter", ["--medium=Letter"]),
                         ("a4-one-up", ["--medium=A4", "-1"]),
                         ("letter-landscape", ["--medium=Letter", "-1", "-r"])):
        path = os.path.join(folder, "a2ps-%s.ps" % label)
        run(["a2ps", "-q"] + flags + ["-o", path, text], env=dict(os.environ, LC_ALL="C"))
        made.append(("a2ps", path))
    for label, flags in (("letter", ["--media=Letter"]), ("a4-landscape", ["--media=A4", "-r"]),
                         ("a4-two-up", ["--media=A4", "-2", "-r"]),
                         ("letter-fancy", ["--media=Letter", "-G"])):
        path = os.path.join(folder, "enscript-%s.ps" % label)
        run(["enscript", "-q"] + flags + ["-p", path, text])
        made.append(("enscript", path))
    man = write(os.path.join(folder, "page.man"),
                ".TH RUDUZU 1\n.SH NAME\nruduzu \\- EPS files to raster images\n"
                ".SH DESCRIPTION\n" + TEXT.replace("\n", " ") + "\n")
    for label, flags in (("letter", ["-dpaper=letter", "-P-pletter"]),
                         ("a5", ["-dpaper=a5", "-P-pa5"])):
        path = os.path.join(folder, "groff-man-%s.ps" % label)
        write(path, run(["groff", "-man", "-Tps"] + flags + [man]).stdout)
        made.append(("groff -Tps pages", path))
    return made


GRAPH = b"""digraph ruduzu { rankdir=LR; node [shape=box, style=filled, fillcolor=lightblue];
  eps -> host -> roads -> ghostscript; host -> module [color=red, label="hex"];
  module -> rows; ghostscript -> rows [style=dashed]; rows [shape=ellipse, fillcolor=gold]; }"""


def graphviz(folder):
    """Graphviz: its own PostScript writers and cairo's, EPS and documents, three layouts."""
    made = []
    for tool, fmt in (("dot", "ps"), ("dot", "ps2"), ("dot", "eps"), ("dot", "ps:cairo"),
                      ("dot", "eps:cairo"), ("neato", "ps"), ("neato", "eps:cairo")):
        path = os.path.join(folder, "graphviz-%s-%s.%s" % (
            tool, fmt.replace(":", "-"), "eps" if fmt.startswith("eps") else "ps"))
        write(path, run([tool, "-T" + fmt], input=GRAPH).stdout)
        made.append(("graphviz", path))
    return made


def plotutils(folder):
    """plotutils: graph's and pic2plot's PostScript."""
    made = []
    data = "".join("%d %d\n" % (x, (x * x * 7) % 50) for x in range(40))
    for label, flags in (("line", []), ("symbols", ["-m", "-1", "-S", "4"]),
                         ("grid", ["-g", "3", "-C", "-m", "2"])):
        path = os.path.join(folder, "plotutils-graph-%s.ps" % label)
        write(path, run(["graph", "-T", "ps"] + flags, input=data.encode()).stdout)
        made.append(("plotutils graph -T ps", path))
    pic = b".PS\nbox \"ruduzu\"; arrow; circle \"gs\"; arrow; ellipse \"rows\"\n.PE\n"
    path = os.path.join(folder, "plotutils-pic2plot.ps")
    write(path, run(["pic2plot", "-T", "ps"], input=pic).stdout)
    made.append(("plotutils graph -T ps", path))
    return made


METAPOST = r"""prologues := 3;
outputtemplate := "%j-%c.eps";
beginfig(1);
  pickup pencircle scaled 0.4pt;
  draw fullcircle scaled 2.3cm shifted (0.13cm, 0.71cm);
  fill unitsquare scaled 0.77cm shifted (1.1cm, 0.2cm) withcolor (0.2, 0.5, 0.8);
  draw (0, 0) .. (1.3cm, 2.1cm) .. (3.07cm, 0.3cm) withpen pencircle scaled 1.3pt;
endfig;
beginfig(2);
  for i = 0 upto 11: draw (0, 0) -- (2.9cm, 0) rotated (i * 30) withcolor (i / 11) * white; endfor;
  label(btex Ruduzu $x^2$ etex, (0.33cm, 0.21cm));
endfig;
beginfig(3);
  path p; p := (0, 0) -- (3.3cm, 0.25cm) -- (1.1cm, 1.9cm) -- cycle;
  fill p withcolor (0.9, 0.4, 0.1); draw p withpen pencircle scaled 0.1pt;
  dotlabel.urt(btex a point etex, (1.1cm, 1.9cm));
endfig;
end
"""

PLAIN_TEX = r"""\nopagenumbers\hsize=3.1in
Ruduzu renders {\it PostScript} as {\bf Ghostscript} does: $\sum_{i=1}^n x_i^2$.
\vrule width 1.3in height 0.17in depth 0.05in\par
\hrule\medskip A second paragraph with a ligature: official, affine.
\bye
"""

ASYMPTOTE = """size(4.1cm, 2.7cm);
draw((0, 0) -- (1, 0.3) -- (0.4, 1) -- cycle, blue + 0.7);
fill(circle((0.7, 0.45), 0.21), orange);
draw((0, 0.9){right} .. (0.5, 0.2) .. {up}(1.07, 0.8), linewidth(0.3));
"""


def typesetting(folder):
    """METAPOST figures, dvips -E of a plain TeX page and a dvips document, and asymptote:
    fractional boxes."""
    made = []
    work = os.path.join(folder, "tex")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, TEXMFVAR=os.path.join(work, "texmf-var"), HOME=work)
    write(os.path.join(work, "figures.mp"), METAPOST)
    run(["mpost", "-interaction=batchmode", "figures.mp"], cwd=work, env=env)
    for figure in sorted(glob.glob(os.path.join(work, "figures-*.eps"))):
        made.append(("METAPOST", figure))
    write(os.path.join(work, "page.tex"), PLAIN_TEX)
    run(["tex", "-interaction=batchmode", "page.tex"], cwd=work, env=env)
    for label, flags in (("dvips-E.eps", ["-E"]), ("dvips-E-hires.eps", ["-E", "-x", "1300"]),
                         ("dvips-page-letter.ps", ["-t", "letter"]),
                         ("dvips-page-a4-landscape.ps", ["-t", "a4", "-t", "landscape"])):
        path = os.path.join(work, label)
        run(["dvips", "-q"] + flags + ["-o", path, "page.dvi"], cwd=work, env=env)
        made.append(("dvips -E" if "-E" in flags else "dvips pages", path))
    write(os.path.join(work, "drawing.asy"), ASYMPTOTE)
    run(["asy", "-f", "eps", "-o", "asymptote-drawing", "drawing.asy"], cwd=work, env=env)
    made.append(("asymptote", os.path.join(work, "asymptote-drawing.eps")))
    return made


def pstoedit_outputs(folder):
    """pstoedit rewriting two of its examples as PostScript and as xfig drawings that fig2dev
    then writes as EPS."""
    made = []
    for example in ("spiral.ps", "colrtest.ps"):
        source = os.path.join(DOC, "pstoedit", "examples", example)
        path = os.path.join(folder, "pstoedit-ps-" + example)
        run(["pstoedit", "-q", "-f", "ps", source, path])
        made.append(("pstoedit -f ps", path))
        fig = os.path.join(folder, "pstoedit-" + example[:-3] + ".fig")
        run(["pstoedit", "-q", "-f", "fig", source, fig])
        path = fig[:-4] + ".eps"
        run(["fig2dev", "-L", "eps", fig, path])
        made.append(("pstoedit -f fig, fig2dev", path))
    return made


def grace(folder):
    """Grace's EPS and PostScript of a plot."""
    made = []
    data = write(os.path.join(folder, "grace.dat"),
                 "".join("%d %g\n" % (x, (x * 37 % 23) / 3.0) for x in range(30)))
    for device, name in (("EPS", "grace.eps"), ("PostScript", "grace-page.ps")):
        path = os.path.join(folder, name)
        run(["gracebat", "-hdevice", device, "-printfile", path, data], cwd=folder)
        made.append(("grace", path))
    return made


def previews(folder, made):
    """Files with a preview, made from files above: epstool's binary EPS with a TIFF or WMF
    preview and its EPSI, and Ghostscript's ps2epsi of a pstoedit example."""
    by_name = {os.path.basename(p): p for _, p in made}
    sources = [by_name[n] for n in sorted(by_name)
               if n.startswith(("figures-", "fig2dev-Arrows", "shipped-pst-poker-Ace"))]
    out = []
    for i, source in enumerate(sources[:4]):
        for label, command in (("tiff-grey", ["--add-tiff-preview", "--device", "tiffgray"]),
                               ("tiff4", ["--add-tiff4-preview"]),
                               ("metafile", ["--add-metafile-preview"]),
                               ("interchange", ["--add-interchange-preview"])):
            if label in ("tiff4", "metafile") and i % 2:
                continue
            path = os.path.join(folder, "epstool-%s-%s" % (label, os.path.basename(source)))
            run(["epstool"] + command + ["--dpi", "72", "--quiet", source, path])
            out.append(("epstool previews", path))
    for source in (os.path.join(DOC, "pstoedit", "examples", "spiral.ps"), by_name["a2ps-a4.ps"]):
        path = os.path.join(folder, "ps2epsi-" + os.path.basename(source) + ".epsi")
        run(["ps2epsi", source, path], cwd=folder)
        out.append(("Ghostscript ps2epsi", path))
    return out


def starts(folder, made):
    """The starts an interpreter takes, made from files above: the first line replaced by a
    bare "%!" or by "%!" before other text, blank lines or a byte-order mark before it, a
    printer job header around it, the file gzipped."""
    by_name = {os.path.basename(p): p for _, p in made}

    def source(name):
        with open(by_name[name], "rb") as f:
            return f.read()

    def body(data):
        return data.split(b"\n", 1)[1]

    card = next(n for n in sorted(by_name) if n.startswith("shipped-pst-poker-"))
    metapost = next(n for n in sorted(by_name) if n.startswith("figures-"))
    cases = [
        ("bare-start", "%s" % card, lambda d: b"%!\n" + body(d)),
        ("bare-start-before-text", "a2ps-a4.ps", lambda d: b"%!Postscript made here\n" + body(d)),
        ("double-percent", "dvips-E.eps", lambda d: b"%" + d),
        ("blank-lines", metapost, lambda d: b"\n\r\n  \n" + d),
        ("byte-order-mark", "fig2dev-page-%s" % next(
            n[len("fig2dev-page-"):] for n in sorted(by_name) if n.startswith("fig2dev-page-")),
         lambda d: b"\xef\xbb\xbf" + d),
        ("job-header", "enscript-letter.ps",
         lambda d: b"\x1b%-12345X@PJL JOB NAME=\"ruduzu\"\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n" +
         d + b"\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X"),
        ("gzip", "asymptote-drawing.eps", lambda d: gzip.compress(d, mtime=0)),
        ("gzip-document", "graphviz-dot-ps-cairo.ps", lambda d: gzip.compress(d, mtime=0)),
    ]
    out = []
    for label, name, change in cases:
        suffix = ".gz" if label.startswith("gzip") else ""
        path = os.path.join(folder, "start-%s-%s%s" % (label, name, suffix))
        out.append(("made from them: " + label, write(path, change(source(name)))))
    return out


def cropped(made):
    """The documents (PostScript that is not EPSF) once more, at --crop box: their ink box.
    Only those whose code sets no /PageSize: Ghostscript's -dEPSCrop takes the page such
    code sets, so it has no render of their box to compare with."""
    out = []
    for _, path in made:
        with open(path, "rb") as f:
            text = f.read()
        if (text[:2] != b"\x1f\x8b" and text.startswith(b"%!") and not is_epsf(text) and
                b"/PageSize" not in text):
            out.append(("documents at --crop box", path, ("--crop", "box")))
    return out


def make_corpus(folder):
    made = shipped(folder)
    for producer in (xfig, text_pages, graphviz, plotutils, typesetting, pstoedit_outputs, grace):
        made += producer(folder)
    made += previews(folder, made) + starts(folder, made)
    return made + cropped(made)


def missing():
    """What scripts/setup.sh test installs and this machine lacks."""
    lacking = [p for p in PROGRAMS if shutil.which(p) is None]
    return lacking + ([] if os.path.isdir(XFIG_LIBRARIES) else ["xfig-libs"])


def piped(corpus):
    """The starts made and the shipped gzip files go through a pipe too, as zcat users do."""
    return {p for p, *_ in corpus if p.startswith("made from them") or "(gzip)" in p}


if __name__ == "__main__":
    sys.exit(run_corpus(make_corpus, missing(), RESOLUTIONS, piped))
