"""PNG output read back by Pillow at every level: widths 1 to 70 and a few thousand (cut into
pieces compressed in parallel), grey, RGB and RGBA."""

import numpy as np
import pytest
from PIL import Image

import ruduzu

OPERATORS = {1: "image", 3: "false 3 colorimage", 4: "false 4 colorimage"}
MODES = {1: "L", 3: "RGB", 4: "RGBA"}


def mixed(height, width, channels, seed):
    """Flat runs, ramps, noise and edges, so that every row filter wins somewhere."""
    rng = np.random.default_rng(seed)
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    kind = (y // 3 + x // 13) % 4
    ramp = (x * 3 + y + c * 50) % 256
    noise = rng.integers(0, 256, (height, width, channels))
    grain = (y * 7 + (noise & 7)) % 256
    return np.select([kind == 0, kind == 1, kind == 2], [200, ramp, noise], grain).astype(np.uint8)


def hex_eps(path, pixels):
    height, width, channels = pixels.shape
    rows = b"\n".join(row.tobytes().hex().encode() for row in pixels)
    path.write_bytes(
        f"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 {width} {height}\n"
        f"/picstr {width * channels} string def\n{width} {height} 8 "
        f"[{width} 0 0 -{height} 0 {height}] {{currentfile picstr readhexstring pop}} "
        f"{OPERATORS[channels]}\n".encode() + rows + b"\nshowpage\n")


@pytest.mark.parametrize("channels", [1, 3, 4])
def test_every_level_reads_back_exactly(tmp_path, channels):
    shapes = [(5, w) for w in range(1, 71)] + [(300, 2999)]
    for height, width in shapes:
        pixels = mixed(height, width, channels, width)
        eps = tmp_path / "in.eps"
        hex_eps(eps, pixels)
        for level in range(1, 10):
            out = tmp_path / f"out{level}.png"
            ruduzu.load_to_file(eps, out, png_level=level, keep_alpha=channels == 4)
            with Image.open(out) as png:
                png.load()
                assert png.mode == MODES[channels], (width, level)
                got = np.asarray(png).reshape(height, width, channels)
                assert np.array_equal(got, pixels), (width, level)
