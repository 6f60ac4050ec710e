"""A 10000 x 10000 load holds its result and a few rows, never a second copy of the image."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ruduzu

SIDE = 10000
ALLOWANCE = 8 << 20  # rows in flight, the module's read buffer, the libraries' own state

CHILD = textwrap.dedent("""
    import sys
    def status(key):
        with open("/proc/self/status") as f:
            return next(int(l.split()[1]) * 1024 for l in f if l.startswith(key))
    import numpy, ruduzu, ruduzu.pillow
    from PIL import Image
    ruduzu.info(sys.argv[1])  # NumPy, the module and their libraries load before measuring
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from here
    except OSError:
        pass  # the peak so far is that of the imports, well below the image's
    base = status("VmRSS:")
    if sys.argv[2] == "array":
        size = ruduzu.load(sys.argv[1]).nbytes
    else:
        im = Image.open(sys.argv[1])
        im.load()
        size = im.im.size[0] * im.im.size[1] * (1 if im.mode == "L" else 4)
    print(size, status("VmHWM:") - base)
""")


@pytest.fixture(scope="module")
def big_eps(tmp_path_factory):
    path = tmp_path_factory.mktemp("big") / "big.eps"
    rows = (np.arange(SIDE, dtype=np.uint32)[:, None] * 3 + np.arange(SIDE)[None, :]) % 251
    ruduzu.save(rows.astype(np.uint8), path)
    return path


@pytest.mark.parametrize("how", ["array", "pillow"])
def test_big_load_stays_within_its_image_and_a_few_rows(big_eps, how):
    out = subprocess.run([sys.executable, "-c", CHILD, str(big_eps), how], check=True,
                         capture_output=True, text=True).stdout.split()
    image_bytes, peak_growth = int(out[0]), int(out[1])
    assert image_bytes == SIDE * SIDE
    assert peak_growth <= image_bytes + ALLOWANCE, f"{peak_growth - image_bytes} bytes beyond the image"
