"""The Pillow plugin beside Pillow's own EPS plugin on EPS files that ten producers write here
(Debian's programs; a producer that is not installed is skipped): the same header keys in
im.info, the same size at open and after load(scale=2), and close pixels."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import EpsImagePlugin, Image

import ruduzu.pillow  # noqa: F401  (PIL.Image.open reads EPS through ruduzu)
from conftest import gradient

# Debian's ImageMagick policy forbids its EPS coders; a policy of our own opens epsf and eps2.
MAGICK_POLICY = """<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="coder" rights="read|write" pattern="{EPSF,EPS2}" />
</policymap>
"""
DRAWING = b"""%!PS-Adobe-3.0
%%BoundingBox: 0 0 200 120
%%EndComments
0.2 setgray 10 10 moveto 190 110 lineto 4 setlinewidth stroke
1 0 0 setrgbcolor 100 60 40 0 360 arc fill
/Helvetica findfont 20 scalefont setfont 0 setgray 12 90 moveto (Ruduzu) show
showpage
"""


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, timeout=120, **kw).stdout


def need(program):
    if shutil.which(program) is None:
        pytest.skip(f"{program} is not installed")


def write(path, data):
    path.write_bytes(data)
    return path


def matplotlib_eps(folder):
    pytest.importorskip("matplotlib")
    run([sys.executable, "-c", "import sys, matplotlib\nmatplotlib.use('ps')\n"
         "import matplotlib.pyplot as plt\nfig, ax = plt.subplots(figsize=(3, 2))\n"
         "ax.plot([0, 1, 2], [1, 3, 2], color='tab:red')\nax.set_title('ruduzu')\n"
         "fig.savefig(sys.argv[1], format='eps')\n", str(folder / "matplotlib.eps")],
        env=dict(os.environ, MPLCONFIGDIR=str(folder)))
    return folder / "matplotlib.eps"


def cairo_eps(folder):
    pytest.importorskip("cairo")
    run([sys.executable, "-c", "import sys, cairo\ns = cairo.PSSurface(sys.argv[1], 180, 110)\n"
         "s.set_eps(True)\nc = cairo.Context(s)\nc.set_source_rgb(0.1, 0.4, 0.8)\n"
         "c.rectangle(10, 10, 160, 90)\nc.fill()\ns.finish()\n", str(folder / "cairo.eps")])
    return folder / "cairo.eps"


def imagemagick_eps(folder):
    if not os.path.exists("/usr/bin/convert"):
        pytest.skip("ImageMagick is not installed")
    (folder / "policy.xml").write_text(MAGICK_POLICY)
    Image.fromarray(gradient(40, 60, 3)).save(folder / "colour.ppm")
    run(["/usr/bin/convert", str(folder / "colour.ppm"), "eps2:" + str(folder / "magick.eps")],
        env=dict(os.environ, MAGICK_CONFIGURE_PATH=str(folder)))
    return folder / "magick.eps"


def pnmtops_eps(folder):
    need("pnmtops")
    Image.fromarray(gradient(50, 70, 1)[:, :, 0]).save(folder / "grey.pgm")
    return write(folder / "pnmtops.eps", run(["pnmtops", "-noturn", "-dpi", "72",
                                              str(folder / "grey.pgm")]))


def eps2write_eps(folder):
    need("gs")
    write(folder / "drawing.ps", DRAWING)
    run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write",
         "-sOutputFile=" + str(folder / "eps2write.eps"), str(folder / "drawing.ps")])
    return folder / "eps2write.eps"


def ps2epsi_eps(folder):
    need("ps2epsi")
    write(folder / "page.ps", DRAWING)
    run(["ps2epsi", str(folder / "page.ps"), str(folder / "ps2epsi.eps")], cwd=folder)
    return folder / "ps2epsi.eps"


def graphviz_eps(folder):
    need("dot")
    return write(folder / "graphviz.eps",
                 run(["dot", "-Teps"], input=b"digraph { ruduzu -> eps; eps -> png }"))


def gnuplot_eps(folder):
    need("gnuplot")
    path = folder / "gnuplot.eps"
    run(["gnuplot", "-e", f"set terminal postscript eps color; set output '{path}'; "
         "plot sin(x)"])
    return path


def pillow_eps(folder):
    path = folder / "pillow.eps"
    Image.fromarray(gradient(30, 45, 3)).save(path, "EPS")  # Pillow's own writer
    return path


def epstool_eps(folder):
    need("epstool")
    source = eps2write_eps(folder)
    run(["epstool", "--quiet", "--add-tiff-preview", "--device", "tiffg3", str(source),
         str(folder / "epstool.eps")])
    return folder / "epstool.eps"  # a binary EPS file with a TIFF preview


PRODUCERS = [matplotlib_eps, cairo_eps, imagemagick_eps, pnmtops_eps, eps2write_eps,
             ps2epsi_eps, graphviz_eps, gnuplot_eps, pillow_eps, epstool_eps]


@pytest.fixture(params=PRODUCERS, ids=[p.__name__[:-4] for p in PRODUCERS])
def produced(request, tmp_path):
    try:
        return request.param(tmp_path)
    except subprocess.CalledProcessError as e:
        pytest.fail(f"{e.cmd[0]} failed: {e.stderr.decode(errors='replace')}")


def test_the_info_keys_are_pillows_own(produced):
    theirs = EpsImagePlugin.EpsImageFile(str(produced))
    with Image.open(produced) as ours:
        assert ours.format == "EPS"
        assert set(ours.info) - {"ruduzu"} == set(theirs.info)


@pytest.mark.parametrize("scale", [1, 2])
def test_the_size_and_pixels_are_pillows_own(produced, scale):
    theirs = EpsImagePlugin.EpsImageFile(str(produced))
    theirs.load(scale=scale)
    with Image.open(produced) as ours:
        ours.load(scale=scale)
        assert ours.size == theirs.size
        assert ours.mode == theirs.mode
        # The same renderer at the same resolution: at most faint differences at edges.
        difference = np.abs(np.asarray(ours, float) - np.asarray(theirs, float))
        assert difference.mean() < 2, difference.mean()
