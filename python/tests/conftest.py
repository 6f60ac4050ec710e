"""Shared fixtures: the bundled samples and EPS files that Pillow's own writer makes."""

import os
import pathlib
import struct

import numpy as np
import pytest
from PIL import Image

SAMPLES = pathlib.Path(os.environ.get("RUDUZU_SAMPLES_DIR",
                                      pathlib.Path(__file__).resolve().parents[2] / "samples"))


def pytest_sessionstart(session):
    """With RUDUZU_EXPECT_PACKAGE set (to a package folder), the suite runs only when `import
    ruduzu` finds that package: a run meant for an installed package or a wheel never tests
    another copy that sits earlier on the path."""
    expected = os.environ.get("RUDUZU_EXPECT_PACKAGE")
    if not expected:
        return
    import ruduzu

    found = pathlib.Path(ruduzu.__file__).resolve().parent
    if found != pathlib.Path(expected).resolve():
        pytest.exit(f"import ruduzu found {found}, not {expected} (RUDUZU_EXPECT_PACKAGE)",
                    returncode=4)


def pytest_report_header(config):
    import ruduzu

    return f"ruduzu {ruduzu.__version__} from {pathlib.Path(ruduzu.__file__).parent}"


@pytest.fixture
def samples():
    return SAMPLES


def gradient(height, width, channels):
    """Pixels whose every row and channel differ, so that one out of place shows."""
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    return ((x * 7 + y * 13 + c * 101) % 256).astype(np.uint8)


@pytest.fixture
def pillow_eps(tmp_path):
    """Writes pixels (H x W x 1 or 3) as EPS with Pillow's writer: a real producer's hex image."""

    def write(pixels, name="pillow.eps"):
        mode = "L" if pixels.shape[2] == 1 else "RGB"
        path = tmp_path / name
        Image.fromarray(pixels[:, :, 0] if mode == "L" else pixels, mode).save(path, "EPS")
        return path

    return write


def tiff_section(path):
    data = pathlib.Path(path).read_bytes()
    offset, length = struct.unpack_from("<II", data, 20)
    return data[offset:offset + length]


def binary_eps(path, ps, claimed=None):
    """Writes a binary EPS file of the PostScript section `ps` (declared `claimed` bytes long,
    by default its length) and the grey TIFF preview of samples/target_tiff.eps."""
    tiff = tiff_section(SAMPLES / "target_tiff.eps")
    header = struct.pack("<4s6IH", b"\xc5\xd0\xd3\xc6", 30, len(ps) if claimed is None else claimed,
                         0, 0, 30 + len(ps), len(tiff), 0xFFFF)
    path.write_bytes(header + ps + tiff)
    return path


@pytest.fixture
def failing_postscript(tmp_path):
    """A binary EPS file whose PostScript fails to render, with the good grey TIFF preview of
    samples/target_tiff.eps: identified as a rendering, loaded from the preview."""
    return binary_eps(tmp_path / "failing-postscript.eps",
                      b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 90\nnosuchoperator\n")


@pytest.fixture
def five_second_render(tmp_path):
    """A binary EPS file whose PostScript takes 5 seconds to render (Ghostscript waits on its
    clock), with the grey TIFF preview of samples/target_tiff.eps."""
    return binary_eps(tmp_path / "five-second-render.eps",
                      b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 90\n"
                      b"/started realtime def { realtime started sub 5000 ge { exit } if } loop\n"
                      b"0 0 moveto 120 90 lineto stroke showpage\n")


@pytest.fixture(params=["past-end", "not-postscript"])
def unusable_postscript(request, tmp_path):
    """A binary EPS file whose declared PostScript section is no PostScript (810347 bytes
    claimed in a smaller file, or 2000 zero bytes), with the grey TIFF preview of
    samples/target_tiff.eps: (path, the reason the host gives)."""
    zeros = bytes(2000)
    path = binary_eps(tmp_path / f"{request.param}.eps", zeros,
                      claimed=810347 if request.param == "past-end" else None)
    size = path.stat().st_size
    why = (f"the PostScript section claims 810347 bytes from byte 30, past the end of the file "
           f"({size} bytes)" if request.param == "past-end" else
           "the PostScript section at byte 30 does not begin with %!PS")
    return path, why


# Text at the top left, a disc and a diagonal line elsewhere: the rows and columns of each.
DRAWING = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 100 80
%%Creator: ruduzu tests
%%Title: a drawing
%%CreationDate: 1 January 2027
%%EndComments
1 0 0 setrgbcolor 50 40 30 0 360 arc fill
0 0 1 setrgbcolor 5 5 moveto 95 75 lineto 3 setlinewidth stroke
/Helvetica findfont 12 scalefont setfont 0 setgray 2 66 moveto (Ab) show
showpage
"""
DRAWING_TEXT = (slice(0, 15), slice(0, 20))
DRAWING_DISC = (slice(10, 70), slice(20, 80))


@pytest.fixture
def drawing(tmp_path):
    """A plain EPSF drawing of text, a filled disc and a stroked line, with its DSC comments."""
    path = tmp_path / "drawing.eps"
    path.write_bytes(DRAWING)
    return path


def ghostscripts_coverage(path, width, height):
    """Ghostscript's own RGBA rendering (its pngalpha device, smoothing text and graphics) of a
    page at 72 dpi: the reference for transparency."""
    import shutil
    import subprocess

    if shutil.which("gs") is None:
        pytest.skip("Ghostscript is not installed")
    out = pathlib.Path(path).with_suffix(".alpha.png")
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngalpha", "-r72",
                    f"-g{width}x{height}", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                    f"-sOutputFile={out}", str(path)], check=True)
    return np.asarray(Image.open(out).convert("RGBA"))


def over(rgba, background):
    """RGBA composited over a background grey level, as floats."""
    rgba = rgba.astype(float)
    alpha = rgba[..., 3:] / 255
    return rgba[..., :3] * alpha + background * (1 - alpha)
