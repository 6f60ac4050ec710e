"""load(progress=...): rows reported on the loading thread, and a raise stops the load."""

import threading
import warnings

import pytest

import ruduzu
from conftest import gradient


class Stop(Exception):
    pass


@pytest.mark.parametrize("name", ["gradient.eps", "target.eps", "target_tiff.eps"])
def test_progress_reports_rows_up_to_the_last_on_the_loading_thread(samples, name):
    calls = []

    def run():
        image = ruduzu.load(samples / name, progress=lambda rows, height: calls.append(
            (rows, height, threading.get_ident())))
        calls.append(image.shape[0])

    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    height = calls.pop()
    assert calls and calls[-1][:2] == (height, height)
    assert [c[0] for c in calls] == sorted({c[0] for c in calls})
    assert {c[2] for c in calls} == {worker.ident}


def test_a_raise_in_progress_stops_the_load_with_no_fallback(samples, tmp_path):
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
                ruduzu.load(source, progress=stop)
        assert len(calls) == 1


def test_progress_must_be_callable(samples):
    with pytest.raises(TypeError, match="progress takes a callable"):
        ruduzu.load(samples / "gradient.eps", progress=5)
