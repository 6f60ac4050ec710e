"""The keywords of info, load and load_to_file: the library's table of settings (each a
keyword of its words joined by underscores), size= on top of it, and their text for the
docstrings, made from the table so that it cannot disagree with it."""

import textwrap

from ._errors import InvalidValueError
from . import _ruduzu

_INVALID = (-13, "STATUS_INVALID_PARAMETER")
SETTINGS = _ruduzu.settings()
_FIT = {s["keyword"]: s for s in SETTINGS}["fit_width"]
_TYPES = {"flag": "bool", "whole": "int", "number": "number", "words": "str"}
# The settings that apply to the output of load_to_file only.
OUTPUT_KEYWORDS = ("jpeg_quality", "tiff_compression", "png_level")


def _side(value, which):
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"size takes a pair of int or None, not {type(value).__name__} "
                        f"for its {which}")
    if not _FIT["least"] <= value <= _FIT["most"]:
        raise InvalidValueError(*_INVALID, f"size's {which} must be {int(_FIT['least'])} to "
                                           f"{int(_FIT['most'])} or None")
    return value


def take_size(options):
    """Options with size=(W, H) turned into fit_width and fit_height (a side None is free)."""
    if "size" not in options:
        return options
    options = dict(options)
    size = options.pop("size")
    if size is None:
        return options
    if isinstance(size, (str, bytes)) or not hasattr(size, "__len__") or len(size) != 2:
        raise TypeError(f"size takes a pair (width, height), not {type(size).__name__}")
    for keyword in ("fit_width", "fit_height"):
        if keyword in options:
            raise InvalidValueError(*_INVALID, f"size and {keyword} cannot be asked together")
    width, height = _side(size[0], "width"), _side(size[1], "height")
    if width == 0 and height == 0:
        raise InvalidValueError(*_INVALID, "size needs a width, a height or both")
    options["fit_width"], options["fit_height"] = width, height
    return options


def take_native(options):
    """Options with resolution="native" turned into native_resolution=True."""
    if not isinstance(options.get("resolution"), str) or options["resolution"] != "native":
        return options
    options = dict(options)
    del options["resolution"]
    if "native_resolution" in options:
        raise InvalidValueError(*_INVALID, 'resolution="native" and native_resolution cannot '
                                           'be asked together')
    options["native_resolution"] = True
    return options


def _default(setting):
    if setting["default_words"]:
        return setting["default_words"]
    fallback = setting["fallback"]
    if setting["kind"] == "flag":
        return str(bool(fallback))
    return f"{fallback:g}" if setting["kind"] == "number" else str(int(fallback))


def _entry(setting):
    kind = setting["kind"]
    facts = [_TYPES[kind]]
    if setting["unit"]:
        facts.append(setting["unit"])
    if kind == "whole":
        facts.append(f"{int(setting['least'])} to {int(setting['most'])}")
    elif kind == "number":
        facts.append(f"{setting['least']:g} to {setting['most']:g}")
    elif kind == "words":
        facts.append(setting["choices"])
    facts.append("default " + _default(setting))
    return f"{setting['keyword']} ({', '.join(facts)}): {setting['help']}"


def _wrapped(text):
    return textwrap.fill(text, 88, initial_indent="    ", subsequent_indent="        ")


def keywords_doc():
    """The keyword section of the docstrings."""
    lines = ["", "", "Keywords (all optional; a value out of range raises ValueError, one of the wrong",
             "type TypeError):",
             _wrapped("size ((int or None, int or None)): the rendered page fitted within width x "
                      "height pixels, keeping its aspect; a side None is free (fit_width and "
                      "fit_height; not with a resolution)")]
    for setting in SETTINGS:
        entry = _entry(setting)
        if setting["keyword"] in OUTPUT_KEYWORDS:
            entry += " (load_to_file's output)"
        if setting["keyword"] == "resolution":
            entry += '; resolution="native" is native_resolution=True'
        lines.append(_wrapped(entry))
    return "\n".join(lines) + "\n"
