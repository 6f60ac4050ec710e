"""examples/dask_convert.py: a folder of EPS files converted on a local Dask cluster through
ruduzu.load_to_file, with its summary and exit status."""

import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import ruduzu
from conftest import gradient

pytest.importorskip("dask")
pytest.importorskip("distributed")
EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "dask_convert.py"


def run(*args):
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, args), "--workers", "2"],
                          capture_output=True, text=True, timeout=120)


def test_a_folder_converts_on_the_cluster_and_a_bad_file_fails_the_run(samples, tmp_path):
    inputs = tmp_path / "in"
    inputs.mkdir()
    shutil.copy(samples / "target.eps", inputs / "rendered.eps")  # through Ghostscript
    for i in range(3):
        ruduzu.save(gradient(20 + i, 30, 1), inputs / f"hex{i}.eps")
    (inputs / "notes.txt").write_text("not an input")
    done = run(inputs, tmp_path / "out")
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.startswith("dask_convert: 4 converted, 0 failed in ")
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == [
        "hex0.png", "hex1.png", "hex2.png", "rendered.png"]
    for name in ("hex1", "rendered"):
        with Image.open(tmp_path / "out" / f"{name}.png") as im:
            assert np.array_equal(np.asarray(im.convert("L")),
                                  ruduzu.load(inputs / f"{name}.eps")[:, :, 0])

    (inputs / "broken.eps").write_bytes(b"no EPS here\n")
    done = run(inputs, tmp_path / "again")
    assert done.returncode == 1
    assert done.stdout.startswith("dask_convert: 4 converted, 1 failed in ")
    assert done.stderr == (f"dask_convert: {inputs / 'broken.eps'}: STATUS_NOT_RECOGNISED: "
                           "not an EPS file that this module serves\n")
    assert not (tmp_path / "again" / "broken.png").exists()


def test_nothing_to_convert_exits_2(tmp_path):
    done = run(tmp_path, tmp_path / "out")
    assert (done.returncode, done.stdout) == (2, "")
    assert done.stderr == f"dask_convert: no .eps file in {tmp_path}\n"
