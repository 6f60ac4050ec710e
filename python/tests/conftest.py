"""Shared fixtures: the bundled samples and EPS files that Pillow's own writer makes."""

import os
import pathlib

import numpy as np
import pytest
from PIL import Image

SAMPLES = pathlib.Path(os.environ.get("RUDUZU_SAMPLES_DIR",
                                      pathlib.Path(__file__).resolve().parents[2] / "samples"))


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
