"""progress=...: rows reported on the loading thread, and a raise stops the load, for load and
load_to_file alike."""

import threading
import warnings

import pytest
from PIL import Image

import ruduzu
from conftest import gradient


class Stop(Exception):
    pass


def load_height(source, tmp_path, progress):
    return ruduzu.load(source, progress=progress).shape[0]


def load_to_file_height(source, tmp_path, progress):
    out = tmp_path / "out.pgm"
    ruduzu.load_to_file(source, out, progress=progress)
    with Image.open(out) as im:
        return im.height


CALLS = pytest.mark.parametrize("call", [load_height, load_to_file_height],
                                ids=["load", "load_to_file"])


@CALLS
@pytest.mark.parametrize("name", ["gradient.eps", "target.eps", "target_tiff.eps"])
def test_progress_reports_rows_up_to_the_last_on_the_loading_thread(samples, tmp_path, name,
                                                                     call):
    calls = []

    def run():
        calls.append(call(samples / name, tmp_path, lambda rows, height: calls.append(
            (rows, height, threading.get_ident()))))

    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    height = calls.pop()
    assert calls and calls[-1][:2] == (height, height)
    assert [c[0] for c in calls] == sorted({c[0] for c in calls})
    assert {c[2] for c in calls} == {worker.ident}


@CALLS
def test_a_raise_in_progress_stops_the_load_with_no_fallback(samples, tmp_path, call):
    path = tmp_path / "tall.eps"
    ruduzu.save(gradient(2000, 8, 1), path)
    calls = []

    def stop(rows, height):
        calls.append(rows)
        raise Stop("enough")

    for source in (path, samples / "target_tiff.eps"):  # its TIFF preview is not tried
        calls.clear()
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(Stop, match="enough"):
                call(source, tmp_path, stop)
        assert len(calls) == 1
    assert not (tmp_path / "out.pgm").exists()


def test_a_file_objects_output_reports_its_rows_too(samples, tmp_path):
    calls = []
    with open(tmp_path / "out.png", "wb") as f:
        ruduzu.load_to_file(samples / "gradient.eps", f, progress=lambda *a: calls.append(a))
    assert calls[-1] == (2, 2)


@pytest.mark.parametrize("call", [
    ruduzu.load, lambda path, **keywords: ruduzu.load_to_file(path, "o.png", **keywords)],
    ids=["load", "load_to_file"])
def test_progress_must_be_callable(samples, call):
    with pytest.raises(TypeError, match="progress takes a callable"):
        call(samples / "gradient.eps", progress=5)
