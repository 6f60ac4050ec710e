"""EPS files for Python, through the Ruduzu host library.

    info(path, **options) -> dict        the fields of `ruduzu info --json`
    load(path, **options) -> ndarray     height x width x channels, uint8
    save(array, path)                    a uint8 array as an 8-bit grey EPS file
    load_to_file(path, output, format=None, **options)   as `ruduzu load` writes it

load and load_to_file take progress=, a callable told of the rows as they come.

An input (`path`) is a path, the file's bytes (bytes, bytearray, memoryview, a NumPy
array or any buffer) or a binary file object. A seekable file object is read in place, from
where it stands, without a temporary file; a stream that cannot seek is read whole into
memory, at most STANDARD_INPUT_LIMIT bytes (as the tool reads standard input; more is
refused with status STATUS_LIMIT_EXCEEDED). A bytes object is taken as a file name, as
before, unless it holds a zero byte (no name can) or starts as an EPS, PostScript or raster
file does. An output (save's `path`, load_to_file's `output`) is a path or a binary file
object (load_to_file then needs a format, or a file object whose .name ends in the format's
extension).

Options (keywords) are the library's table of settings' names, their words joined by
underscores, and size=(W, H) for fit_width and fit_height; help(ruduzu.load) lists each
with its type, range, default and meaning, and a reason names them so ("raise it with
max_pixels").

Failures raise ruduzu.Error, an OSError, with .status, .name and .reason. Where Python has
a class of its own the error is that class too: a missing file or output folder raises
ruduzu.FileMissingError (a FileNotFoundError), a folder ruduzu.FolderGivenError (an
IsADirectoryError), a file the process may not read or write ruduzu.AccessDeniedError (a
PermissionError), and a bad value of an option or argument ruduzu.InvalidValueError (a
ValueError). An argument of the wrong type raises TypeError, an unknown keyword too.
A load that takes a fallback road warns with ruduzu.FallbackWarning. Ctrl-C ends a call at once
(a render too) and raises KeyboardInterrupt, with no fallback and no output left.
`import ruduzu.pillow` makes PIL.Image.open use ruduzu for EPS files.
"""

import inspect
import json
import os
import warnings

import numpy

from ._errors import (AccessDeniedError, Error, FallbackWarning, FileMissingError,
                      FolderGivenError, InvalidValueError)
from ._keywords import keywords_doc, take_native, take_size
from . import _ruduzu

__all__ = ["AccessDeniedError", "Error", "FallbackWarning", "FileMissingError",
           "FolderGivenError", "InvalidValueError", "info", "load", "load_to_file", "save"]
__version__ = _ruduzu.__version__
# Bytes read of a stream that cannot seek, as the tool reads of standard input
# (ruduzu.pillow.stream_limit sets another for the Pillow plugin).
STANDARD_INPUT_LIMIT = _ruduzu.STANDARD_INPUT_LIMIT
_READ_CHUNK = 1 << 20


def _options(options):
    made = _ruduzu.Options()
    for key, value in take_size(take_native(options)).items():
        if key.startswith("_") or not hasattr(made, key):
            raise TypeError(f"unknown option {key!r}")
        setattr(made, key, value)
    return made


def _path(path):
    # Names reach the library as the bytes the operating system uses.
    return os.fsencode(path)


def _input(given, limit=None):
    """What the binding takes: a name as bytes, the bytes as a memoryview, or a seekable
    binary file object."""
    if isinstance(given, bytes):
        if b"\0" in given or _ruduzu.kind_of_start(given[:8]) != "other":
            return memoryview(given)
        return given
    if isinstance(given, (str, os.PathLike)):
        return _path(given)
    if hasattr(given, "read"):
        if _seekable(given):
            return given
        return memoryview(_read_stream(given, STANDARD_INPUT_LIMIT if limit is None else limit))
    try:
        view = memoryview(given)
    except TypeError:
        raise TypeError("the input must be a path, bytes-like or a binary file object, not "
                        f"{type(given).__name__}") from None
    if not view.c_contiguous:
        view = memoryview(view.tobytes())
    return view.cast("B") if view.ndim != 1 or view.format != "B" else view


def _seekable(file):
    """Whether the file object seeks to its end and back: one that cannot (a pipe, an
    endless stream that goes back to its start only) is read as a stream."""
    try:
        if not file.seekable():
            return False
        here = file.tell()
        file.seek(0, os.SEEK_END)
        file.seek(here)
        return True
    except Exception:  # whatever the file object's own seek raises
        return False


def _read_stream(file, limit, name="ruduzu.STANDARD_INPUT_LIMIT"):
    """A stream that cannot seek, read whole: at most `limit` bytes, or refused."""
    chunks, size = [], 0
    while True:
        chunk = file.read(min(_READ_CHUNK, limit + 1 - size))
        if not chunk:
            break
        if not isinstance(chunk, (bytes, bytearray)):
            raise TypeError("the file object must be opened in binary mode")
        chunks.append(chunk)
        size += len(chunk)
        if size > limit:
            status = _ruduzu.STATUS_LIMIT_EXCEEDED
            raise Error(status, _ruduzu.status_name(status),
                        f"the stream is larger than the limit of {limit} bytes ({name})")
    return b"".join(chunks)


def _output(given):
    if isinstance(given, (str, bytes, os.PathLike)):
        return _path(given)
    if not hasattr(given, "write"):
        raise TypeError("the output must be a path or a binary file object, not "
                        f"{type(given).__name__}")
    return given


def info(path, **options):
    """The identification of an EPS file (a path, its bytes or a binary file object): a dict
    with the JSON fields of `ruduzu info`."""
    return json.loads(_ruduzu.info_json(_input(path), _options(options)))


def load(path, *, progress=None, **options):
    """The image of an EPS file (a path, its bytes or a binary file object) as a NumPy uint8
    array, height x width x channels.

    progress, when given, is called as progress(rows, height) while the rows arrive: on the
    loading thread, at most every 50 ms and once after the last row. What it raises stops
    the load (no fallback is tried) and is raised by load."""
    pixels, fallbacks = _ruduzu.load(_input(path), _options(options), _progress(progress))
    warn_fallbacks(fallbacks)
    return pixels


def _progress(progress):
    if progress is not None and not callable(progress):
        raise TypeError(f"progress takes a callable, not {type(progress).__name__}")
    return progress


def warn_fallbacks(fallbacks):
    for text in fallbacks:
        warnings.warn(text, FallbackWarning, stacklevel=3)


def load_to_file(path, output, format=None, *, progress=None, **options):
    """Loads an EPS file (a path, its bytes or a binary file object) and writes its image:
    PNG, JPEG, TIFF, PGM, PPM or PBM, by `format` ("png", ...) or by the output's extension.
    A named output appears only when complete; a binary file object takes the bytes as they
    come (on failure it may hold the first part).

    progress, when given, is called as progress(rows, height) while the rows are written: on
    the loading thread, at most every 50 ms and once after the last row (before a named
    output takes its name). What it raises stops the load (no fallback is tried, no named
    output appears) and is raised by load_to_file."""
    if format is not None and not isinstance(format, str):
        raise TypeError(f"format takes a str, not {type(format).__name__}")
    opts, progress = _options(options), _progress(progress)
    source, target = _input(path), _output(output)
    if not isinstance(target, bytes) and not format:
        name = getattr(output, "name", None)
        format = os.path.splitext(name)[1][1:] if isinstance(name, str) else ""
        if not format:
            raise InvalidValueError(-13, "STATUS_INVALID_PARAMETER",
                                    "a file object's output needs a format")
    _ruduzu.load_to_file(source, target, opts, format or "", progress)


def save(array, path, *, colour=False, preview="none"):
    """Saves a uint8 array (height x width, or x 1, 2, 3 or 4 channels) as EPS, to a path or a
    binary file object (which takes the file's bytes once it is complete): 8-bit grey, or with
    colour=True an RGB or RGBA array as 24-bit colour (alpha over white). With
    preview="tiff" the EPS is a binary EPS file with a TIFF preview of the image."""
    if not isinstance(colour, bool):
        raise TypeError(f"colour takes a bool, not {type(colour).__name__}")
    if not isinstance(preview, str):
        raise TypeError(f"preview takes a str, not {type(preview).__name__}")
    # Samples of another type are refused rather than cast: floats from 0 to 1 would
    # silently come out black.
    if not isinstance(array, numpy.ndarray):
        given = type(array).__name__
        try:
            array = numpy.asarray(array)  # nested lists, a Pillow image
        except (TypeError, ValueError):
            raise TypeError(f"save takes a uint8 array, not {given}") from None
        if array.dtype.kind in "iu" and array.size and (array.min() < 0 or array.max() > 255):
            raise InvalidValueError(-13, "STATUS_INVALID_PARAMETER",
                                    "the samples must be whole numbers from 0 to 255")
        if array.dtype.kind in "iu":
            array = array.astype(numpy.uint8)
    if array.dtype != numpy.uint8:
        raise TypeError(f"save takes a uint8 array, not one of {array.dtype}")
    _ruduzu.save(array, _output(path), colour, preview)


for _call in (info, load, load_to_file):
    if _call.__doc__:  # python -OO drops them
        _call.__doc__ = inspect.cleandoc(_call.__doc__) + keywords_doc()
