"""ruduzu's exceptions within Python's hierarchy: every failure a ruduzu.Error and an
OSError, missing files FileNotFoundError, bad values ValueError, bad types TypeError in
words; each keeps status, name and reason, and crosses a process boundary whole."""

import errno
import os
import pickle
import shutil

import numpy as np
import pytest
from PIL import Image

import ruduzu


def test_a_missing_input_or_output_folder_is_file_not_found(tmp_path, samples):
    missing = tmp_path / "missing.eps"
    for call in (ruduzu.info, ruduzu.load, lambda p: ruduzu.load_to_file(p, tmp_path / "o.png")):
        with pytest.raises(FileNotFoundError) as caught:
            call(missing)
        error = caught.value
        assert isinstance(error, ruduzu.Error) and isinstance(error, ruduzu.FileMissingError)
        assert (error.status, error.name, error.reason) == (-10, "STATUS_FILE_OPEN",
                                                            "no such file")
        assert error.errno == errno.ENOENT
        assert str(error) == "status -10 (STATUS_FILE_OPEN): no such file"
    with pytest.raises(FileNotFoundError) as caught:
        ruduzu.load_to_file(samples / "gradient.eps", tmp_path / "no-folder" / "o.png")
    assert caught.value.status == -14 and isinstance(caught.value, ruduzu.Error)
    with pytest.raises(FileNotFoundError):
        ruduzu.save(np.zeros((2, 2), np.uint8), tmp_path / "no-folder" / "o.eps")


def test_a_folder_given_as_the_input_is_a_directory_error(tmp_path):
    with pytest.raises(IsADirectoryError) as caught:
        ruduzu.load(tmp_path)
    assert isinstance(caught.value, ruduzu.Error) and caught.value.reason == "is a directory"


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_input_is_a_permission_error(tmp_path, samples):
    locked = tmp_path / "locked.eps"
    shutil.copy(samples / "gradient.eps", locked)
    locked.chmod(0)
    with pytest.raises(PermissionError) as caught:
        ruduzu.load(locked)
    assert isinstance(caught.value, ruduzu.Error) and caught.value.status == -10


@pytest.mark.parametrize("options, named", [
    ({"resolution": -1}, "resolution must be"),                # out of the setting's range
    ({"tiff_compression": "zip"}, "tiff_compression must be"),  # not one of its words
    ({"resolution": 10 ** 30}, "resolution cannot be"),          # not a number it holds
    ({"fit_width": 10, "resolution": 150}, "cannot be asked together"),
])
def test_a_bad_value_is_a_value_error_and_a_ruduzu_error(samples, options, named):
    with pytest.raises(ValueError) as caught:
        ruduzu.load(samples / "gradient.eps", **options)
    assert isinstance(caught.value, ruduzu.InvalidValueError)
    assert caught.value.status == -13 and named in caught.value.reason


@pytest.mark.parametrize("call, words", [
    (lambda s, t: ruduzu.load(s, resolution="high"), "resolution takes a number"),
    (lambda s, t: ruduzu.load(s, strict=1), "strict takes a bool"),
    (lambda s, t: ruduzu.load(s, no_such_option=True), "unknown option 'no_such_option'"),
    (lambda s, t: ruduzu.load(3), "not int"),
    (lambda s, t: ruduzu.load_to_file(s, t / "o.png", format=5), "format takes a str, not int"),
    (lambda s, t: ruduzu.save(np.zeros((2, 2), np.float32), t / "o.eps"),
     "save takes a uint8 array, not one of float32"),
    (lambda s, t: ruduzu.save(object(), t / "o.eps"), "save takes a uint8 array"),
])
def test_a_bad_type_is_a_type_error_in_words(tmp_path, samples, call, words):
    with pytest.raises(TypeError) as caught:
        call(samples / "gradient.eps", tmp_path)
    assert words in str(caught.value)
    # pybind11's own words name the C++ signature and the object's address.
    assert "incompatible function arguments" not in str(caught.value)
    assert " at 0x" not in str(caught.value)
    assert not (tmp_path / "o.eps").exists() and not (tmp_path / "o.png").exists()


def test_nested_lists_of_samples_save_and_out_of_range_ones_are_refused(tmp_path):
    ruduzu.save([[0, 128], [255, 7]], tmp_path / "list.eps")
    assert ruduzu.load(tmp_path / "list.eps")[:, :, 0].tolist() == [[0, 128], [255, 7]]
    with pytest.raises(ValueError) as caught:
        ruduzu.save([[0, 256]], tmp_path / "wide.eps")
    assert isinstance(caught.value, ruduzu.Error)
    assert not (tmp_path / "wide.eps").exists()


def test_other_failures_are_ruduzu_errors_and_os_errors(tmp_path):
    (tmp_path / "words.txt").write_text("no image here\n")
    with pytest.raises(OSError) as caught:
        ruduzu.load(tmp_path / "words.txt")
    assert type(caught.value) is ruduzu.Error
    assert (caught.value.status, caught.value.name) == (0, "STATUS_NOT_RECOGNISED")
    assert caught.value.errno is None


def test_an_error_crosses_a_pickle_whole(tmp_path):
    with pytest.raises(ruduzu.Error) as caught:
        ruduzu.load(tmp_path / "missing.eps")
    back = pickle.loads(pickle.dumps(caught.value))
    assert type(back) is ruduzu.FileMissingError
    assert (back.status, back.name, back.reason, str(back), back.errno) == (
        -10, "STATUS_FILE_OPEN", "no such file", str(caught.value), errno.ENOENT)


def test_a_failed_pillow_load_raises_os_error(tmp_path, samples):
    import ruduzu.pillow  # noqa: F401

    path = tmp_path / "gone.eps"
    shutil.copy(samples / "gradient.eps", path)
    with Image.open(path) as im:
        path.unlink()  # identified, then gone before its rows are read
        with pytest.raises(OSError) as caught:
            im.load()
    assert isinstance(caught.value, ruduzu.Error) and caught.value.status == -10
