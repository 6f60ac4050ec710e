"""Inputs and outputs besides paths: bytes-like objects, seekable and unseekable binary file
objects, read in place and bounded like standard input."""

import io
import threading

import numpy as np
import pytest

import ruduzu
from conftest import gradient


class Stream:
    """A binary stream that cannot seek, as a pipe or a socket's file is."""

    def __init__(self, data):
        self._data = io.StringIO(data) if isinstance(data, str) else io.BytesIO(data)

    def read(self, n=-1):
        return self._data.read(n)

    def seekable(self):
        return False


class Counting(io.BytesIO):
    """A seekable file that counts its reads: read in place, never copied whole first."""

    reads = 0

    def readinto(self, buffer):
        self.reads += 1
        return super().readinto(buffer)


class Failing(io.BytesIO):
    def readinto(self, buffer):
        raise OSError(5, "the disk is gone")


def inputs(path):
    data = path.read_bytes()
    return {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "numpy": np.frombuffer(data, np.uint8),
        "numpy-strided": np.repeat(np.frombuffer(data, np.uint8), 2)[::2],
        "BytesIO": io.BytesIO(data),
        "file": open(path, "rb"),
        "unbuffered": open(path, "rb", buffering=0),
        "stream": Stream(data),
    }


@pytest.mark.parametrize("name", ["gradient.eps", "target_tiff.eps", "no-preview.eps"])
def test_every_kind_of_input_loads_as_the_path_does(samples, name):
    path = samples / name
    expected = ruduzu.load(path)
    expected_info = ruduzu.info(path)
    for kind, given in inputs(path).items():
        got = ruduzu.load(given)
        assert got.shape == expected.shape and (got == expected).all(), kind
    for kind, given in inputs(path).items():
        facts = ruduzu.info(given)
        assert {k: v for k, v in facts.items() if k != "file"} == \
               {k: v for k, v in expected_info.items() if k != "file"}, kind


def test_a_file_object_is_read_in_place_from_where_it_stands(samples):
    data = (samples / "gradient.eps").read_bytes()
    f = Counting(b"junk before" + data)
    f.seek(len(b"junk before"))
    assert (ruduzu.load(f) == ruduzu.load(data)).all()
    assert f.reads > 0


def test_bytes_stay_a_file_name_unless_they_hold_a_file(samples):
    # A name as bytes, as os.fsencode gives it, is still a name.
    assert ruduzu.info(bytes(samples / "gradient.eps"))["width"] > 0
    with pytest.raises(FileNotFoundError):
        ruduzu.load(b"/no/such/file.eps")
    with pytest.raises(ruduzu.Error) as raised:
        ruduzu.load(b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 8\nnosuchoperator\n")
    assert not isinstance(raised.value, FileNotFoundError)


def test_a_stream_past_the_limit_is_refused_naming_it(samples, monkeypatch):
    data = (samples / "gradient.eps").read_bytes()
    monkeypatch.setattr(ruduzu, "STANDARD_INPUT_LIMIT", len(data) - 1)
    with pytest.raises(ruduzu.Error) as raised:
        ruduzu.load(Stream(data))
    assert raised.value.name == "STATUS_LIMIT_EXCEEDED"
    assert "ruduzu.STANDARD_INPUT_LIMIT" in raised.value.reason
    monkeypatch.setattr(ruduzu, "STANDARD_INPUT_LIMIT", len(data))
    assert ruduzu.load(Stream(data)).size > 0


@pytest.mark.parametrize("given, error", [
    (io.StringIO("%!PS-Adobe-3.0 EPSF-3.0\n"), TypeError),
    (Stream("%!PS-Adobe-3.0 EPSF-3.0\n"), TypeError),
    (Failing(b"%!PS"), OSError),
    (12, TypeError),
])
def test_bad_inputs_raise_in_words(given, error):
    with pytest.raises(error) as raised:
        ruduzu.load(given)
    assert "0x" not in str(raised.value)


def test_a_read_error_of_the_file_object_is_raised_as_it_was():
    with pytest.raises(OSError) as raised:
        ruduzu.info(Failing(b"%!PS-Adobe-3.0 EPSF-3.0\n"))
    assert "the disk is gone" in str(raised.value)


def test_load_to_file_writes_to_a_file_object_as_to_a_path(tmp_path, samples):
    source = samples / "gradient.eps"
    for fmt in ("png", "pgm", "tiff", "jpeg"):
        named = tmp_path / f"out.{fmt}"
        ruduzu.load_to_file(source, named, fmt)
        into = io.BytesIO()
        ruduzu.load_to_file(source.read_bytes(), into, fmt)
        assert into.getvalue() == named.read_bytes(), fmt
    with open(tmp_path / "by-name.pgm", "wb") as f:  # the format by the file object's name
        ruduzu.load_to_file(source, f)
    assert (tmp_path / "by-name.pgm").read_bytes() == (tmp_path / "out.pgm").read_bytes()
    with pytest.raises(ValueError, match="needs a format"):
        ruduzu.load_to_file(source, io.BytesIO())


def test_a_write_error_of_the_file_object_is_raised_as_it_was(samples):
    class Full(io.BytesIO):
        def write(self, b):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space left"):
        ruduzu.load_to_file(samples / "gradient.eps", Full(), "png")


def test_threads_read_file_objects_at_once(tmp_path):
    datas = []
    for i in range(4):
        path = tmp_path / f"{i}.eps"
        ruduzu.save(gradient(64 + i, 48, 1), path)
        datas.append(path.read_bytes())
    got = [None] * len(datas)

    def run(i):
        got[i] = ruduzu.load(io.BytesIO(datas[i]))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(datas))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, image in enumerate(got):
        assert (image[:, :, 0] == gradient(64 + i, 48, 1)[:, :, 0]).all()


def test_save_writes_to_a_file_object_as_to_a_path(tmp_path):
    pixels = gradient(9, 13, 3)
    for colour in (True, False):  # the module's grey file, and the host's colour text
        ruduzu.save(pixels, tmp_path / "named.eps", colour=colour)
        into = io.BytesIO()
        ruduzu.save(pixels, into, colour=colour)
        assert into.getvalue() == (tmp_path / "named.eps").read_bytes(), colour
    assert (ruduzu.load(into.getvalue()) == ruduzu.load(tmp_path / "named.eps")).all()

    class Full(io.BytesIO):
        def write(self, b):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space left"):
        ruduzu.save(pixels, Full())
    with pytest.raises(TypeError, match="output must be a path"):
        ruduzu.save(pixels, 12)
