"""EPS files for Python, through the Ruduzu host library.

    info(path, **options) -> dict        the fields of `ruduzu info --json`
    load(path, **options) -> ndarray     height x width x channels, uint8
    save(array, path)                    a uint8 array as an 8-bit grey EPS file
    load_to_file(path, output, format=None, **options)   as `ruduzu load` writes it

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
from ._keywords import keywords_doc, take_size
from . import _ruduzu

__all__ = ["AccessDeniedError", "Error", "FallbackWarning", "FileMissingError",
           "FolderGivenError", "InvalidValueError", "info", "load", "load_to_file", "save"]
__version__ = _ruduzu.__version__
# Bytes the Pillow plugin reads of a stream without a file, as the tool reads of standard
# input (ruduzu.pillow.stream_limit sets another).
STANDARD_INPUT_LIMIT = _ruduzu.STANDARD_INPUT_LIMIT


def _options(options):
    made = _ruduzu.Options()
    for key, value in take_size(options).items():
        if key.startswith("_") or not hasattr(made, key):
            raise TypeError(f"unknown option {key!r}")
        setattr(made, key, value)
    return made


def _path(path):
    # Names reach the library as the bytes the operating system uses.
    return os.fsencode(path)


def info(path, **options):
    """The identification of an EPS file: a dict with the JSON fields of `ruduzu info`."""
    return json.loads(_ruduzu.info_json(_path(path), _options(options)))


def load(path, **options):
    """The image of an EPS file as a NumPy uint8 array, height x width x channels."""
    pixels, fallbacks = _ruduzu.load(_path(path), _options(options))
    warn_fallbacks(fallbacks)
    return pixels


def warn_fallbacks(fallbacks):
    for text in fallbacks:
        warnings.warn(text, FallbackWarning, stacklevel=3)


def load_to_file(path, output, format=None, **options):
    """Loads an EPS file and writes its image: PNG, JPEG, TIFF, PGM, PPM or PBM, by `format`
    ("png", ...) or by the output's extension. The output appears only when complete."""
    if format is not None and not isinstance(format, str):
        raise TypeError(f"format takes a str, not {type(format).__name__}")
    _ruduzu.load_to_file(_path(path), _path(output), _options(options), format or "")


def save(array, path):
    """Saves a uint8 array (height x width, or x 1, 2, 3 or 4 channels) as EPS."""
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
    _ruduzu.save(array, _path(path))


for _call in (info, load, load_to_file):
    if _call.__doc__:  # python -OO drops them
        _call.__doc__ = inspect.cleandoc(_call.__doc__) + keywords_doc()
