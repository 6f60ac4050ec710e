"""A Pillow plugin: after `import ruduzu.pillow`, PIL.Image.open opens EPS files through
ruduzu (binary EPS with its previews, plain EPSF rendered in the sandboxed renderer, hex
images read directly). The size is known at open; decoding streams rows into the image in
blocks, so memory beyond the image itself stays flat whatever the height.

Options for every open: ruduzu.pillow.options (a dict of ruduzu's load options), e.g.
ruduzu.pillow.options["resolution"] = 144.

Rendered PostScript comes out as Pillow's own EPS plugin renders it: at 72 dpi times the
scale of im.load(scale=N), with no smoothing of edges (antialias="none"), cut at the
%%BoundingBox in whole points whatever a fractional %%HiResBoundingBox says
(crop="whole-box"); a page that declares its image with an %ImageData comment comes out at
the image's size, as Pillow sizes it, unless options choose a resolution, size or crop. Smoothing is chosen for every open with
ruduzu.pillow.options["antialias"] = "all" (or "text", "graphics"), or for one image with
im.load(antialias="all"). With transparency=True the edges are smoothed unless chosen
otherwise, as Pillow's transparent rendering smooths them.
"""

import os
import re

from PIL import EpsImagePlugin  # noqa: F401  (imported first, so that ours replaces it)
from PIL import Image, ImageFile

import ruduzu

from . import _options, _path, _ruduzu

# Load options applied to every EPS file opened through Pillow.
options = {}
# The plugin's own defaults beneath them: renderings as Pillow's EPS plugin gives them.
defaults = {"antialias": "none", "crop": "whole-box"}
# The DSC comments of the JSON identification that Pillow's EPS plugin puts in im.info, by
# the names it gives them.
_DSC_KEYS = {"boundingBox": "BoundingBox", "hiResBoundingBox": "HiResBoundingBox",
             "title": "Title", "creator": "Creator", "creationDate": "CreationDate"}
# Bytes read of a stream without a file behind it (the limit of standard input, 256 MiB);
# a longer stream is refused, never cut.
stream_limit = _ruduzu.STANDARD_INPUT_LIMIT

_MODES = {1: "L", 3: "RGB", 4: "RGBA"}
# The modes Pillow's EPS plugin reports at open for an 8-bit %ImageData image, by its mode
# number; a 1-bit one is "1".
_IMAGE_DATA_MODES = {1: "L", 2: "LAB", 3: "RGB", 4: "CMYK"}
# The options that choose a rendering's size: with none of them among the user's options
# (the plugin's defaults are not a choice), a page that declares its image with %ImageData
# comes out at the image's size, as Pillow's EPS plugin gives it.
_SIZE_KEYS = {"resolution", "resolution_x", "resolution_y", "native_resolution", "fit_width",
              "fit_height", "size", "crop"}
# A line's end as Pillow's EPS plugin reads it: CR or LF, and one more straight after it.
_LINE_END = re.compile(rb"[\r\n][\r\n]?")
# Bytes of the PostScript searched for %ImageData: its comments come before the program.
_HEAD_BYTES = 64 * 1024


def _lines(head):
    """The lines of `head` as Pillow's EPS plugin reads them, the last (perhaps cut short)
    left out: a line ends at CR or LF, and one CR or LF straight after it belongs to the same
    end, so an empty line takes a third."""
    return [raw.decode("latin-1") for raw in _LINE_END.split(head)[:-1]]


def _header_comments(head):
    """The header comments as Pillow's EPS plugin puts them in im.info: "%%Key: value" as
    Key, a "%%Key", "%!Key" or "%XKey" alone as "Key" (its second character dropped, as
    Pillow drops it) with an empty value, the "%!PS-Adobe-3.0 EPSF-3.0" line as PS-Adobe;
    values as they stand after the colon's spaces and tabs. Up to %%EndComments, an empty
    line or the first line that is not a comment."""
    found = {}
    for line in _lines(head):
        if not line.startswith("%") or line.rstrip() == "%%EndComments":
            break
        if line.startswith("%!PS-Adobe"):
            found["PS-Adobe"] = line[11:]
        elif line.startswith("%%") and ":" in line:
            key, value = line[2:].split(":", 1)
            found[key] = value.lstrip(" \t")
        elif ":" not in line and len(line) > 1 and (line[1] in "%!_" or line[1].isalnum()):
            found[line[2:]] = ""
    return found


def _image_data(head):
    """What an %ImageData comment declares (width height bits mode ...) among the comment
    lines after %%EndComments that open the PostScript, where Pillow's EPS plugin reads it:
    ((width, height), mode), the mode None where Pillow names none; None without one."""
    header = True
    for line in _lines(head):
        if not line.startswith("%"):
            return None
        if header:
            header = line.rstrip() != "%%EndComments"
        elif line.startswith("%ImageData:"):
            fields = line[11:].split(None, 7)[:4]
            try:
                width, height, bits, mode = (int(field) for field in fields)
            except ValueError:
                return None
            return ((width, height),
                    "1" if bits == 1 else _IMAGE_DATA_MODES.get(mode) if bits == 8 else None)
    return None


def _convert(block, source, target):
    """Pixels of `source` channels as `target` channels (1 grey, 3 RGB, 4 RGBA): grey by the
    host's Rec. 601 luma, alpha dropped, or an opaque alpha added."""
    import numpy as np

    pixels = np.frombuffer(block, np.uint8).reshape(-1, source)
    rgb = np.repeat(pixels, 3, axis=1) if source == 1 else pixels[:, :3]
    if target == 1:
        weights = np.array([299, 587, 114], np.uint32)
        out = ((rgb.astype(np.uint32) @ weights + 500) // 1000).astype(np.uint8)[:, None]
    elif target == 3:
        out = rgb
    else:
        out = np.concatenate([rgb, np.full((len(rgb), 1), 255, np.uint8)], axis=1)
    return np.ascontiguousarray(out).tobytes()


def _accept(prefix):
    return prefix[:4] == b"%!PS" or _ruduzu.kind_of_start(bytes(prefix[:8])) == "binary-eps"


class RuduzuEpsImageFile(ImageFile.ImageFile):
    format = "EPS"
    format_description = "Encapsulated PostScript (ruduzu)"

    def _open(self):
        self._pixels = None
        self._file = None
        path = self.filename if isinstance(self.filename, (str, bytes)) else ""
        if path and os.path.isfile(path):
            self._input = _path(path)
        elif ruduzu._seekable(self.fp):
            # Read in place, from where Pillow stands it at the open, without a copy.
            self._file, self._base = self.fp, self.fp.tell()
            self._input = self.fp
        else:
            self._input = memoryview(ruduzu._read_stream(self.fp, stream_limit,
                                                         "ruduzu.pillow.stream_limit"))
        self._given = dict(defaults, **options)
        self._opts = _options(self._given)
        try:
            self.info["ruduzu"] = info = ruduzu.info(self._source(), **self._given)
        except ruduzu.Error as e:
            if e.status != ruduzu.Error.NOT_RECOGNISED:
                raise
            raise SyntaxError(str(e)) from e  # not ours: Pillow tries its other formats
        self._refuse_skipped_section(info)
        for key, name in _DSC_KEYS.items():
            if key in info:
                value = info[key]
                self.info[name] = (" ".join(f"{v:g}" for v in value)
                                   if isinstance(value, list) else value)
        offset = info.get("sections", {}).get("postscript", {}).get("offset", 0)
        head = self._head(offset)
        image_data = _image_data(head)
        if info.get("road") == "postscript" and image_data and not _SIZE_KEYS & set(options):
            info = self._size_as_pillow(info, image_data[0])
        width, height, bits = info["width"], info["height"], info["bitsPerPixel"]
        if width > 0 and height > 0 and bits in (24, 32):
            channels = 4 if bits == 32 and self._opts.keep_alpha else 3
        elif width > 0 and height > 0:
            # Palette images come out grey or colour by their palette: the load says which.
            shape = _ruduzu.shape(self._source(), self._opts)
            width, height, channels = shape["width"], shape["height"], shape["channels"]
        else:
            # Known only once rendered: rendered now and kept for load().
            self._pixels, fallbacks = _ruduzu.load(self._source(), self._opts)
            ruduzu.warn_fallbacks(fallbacks)
            height, width, channels = self._pixels.shape
        self._size = (width, height)
        # The mode of the pixels, which load() gives; at open, as Pillow's EPS plugin reports
        # it, the mode the file's %ImageData comment declares where it has one.
        self._pixel_mode = _MODES[channels]
        self.mode = (image_data and image_data[1]) or self._pixel_mode
        # Pillow's names and texts; a value deferred to the trailer keeps the trailer's.
        self.info.update((key, value) for key, value in _header_comments(head).items()
                         if value != "(atend)" or key not in self.info)
        self.tile = [("ruduzu", (0, 0, width, height), 0, None)]

    def _size_as_pillow(self, info, size):
        # A rendering at the %ImageData's pixels, as Pillow's EPS plugin gives it: the box the
        # renderer takes (the whole points of %%BoundingBox at the plugin's crop) stretched to
        # them by a resolution across and down. The identification at that resolution, or as
        # it was where it does not come out at that size (or the resolution is past ruduzu's
        # limits).
        if self._given.get("crop") == "whole-box" and info.get("boundingBox"):
            box = [int(v) for v in info["boundingBox"]]
        else:
            box = info.get("hiResBoundingBox") or info.get("boundingBox")
        if min(size) <= 0 or not box or size == (info["width"], info["height"]):
            return info
        sides = (box[2] - box[0], box[3] - box[1])
        if min(sides) <= 0:
            return info
        given = dict(self._given, resolution_x=72 * size[0] / sides[0],
                     resolution_y=72 * size[1] / sides[1])
        try:
            answer = ruduzu.info(self._source(), **given)
        except ruduzu.Error:
            return info
        if (answer["width"], answer["height"]) != size:
            return info
        self._given, self._opts = given, _options(given)
        self.info["ruduzu"] = answer
        return answer

    def _refuse_skipped_section(self, info):
        # A binary EPS whose declared PostScript section is not one (past the end of the file,
        # or not beginning with %!PS) is no EPS file to Pillow, though ruduzu loads its preview
        # with a warning: the strict identification names why, and the open is refused.
        declared = info.get("sections", {}).get("postscript", {}).get("length", 0)
        if (info.get("road") not in ("tiff-preview", "wmf-preview") or not declared or
                self._opts.skip_postscript):
            return
        try:
            ruduzu.info(self._source(), **dict(self._given, strict=True))
        except ruduzu.Error as e:
            if e.name == "STATUS_INVALID_FORMAT":
                raise SyntaxError(e.reason) from e

    def _head(self, offset):
        # The first _HEAD_BYTES of the PostScript, which starts at `offset`.
        source = self._source()
        if isinstance(source, memoryview):
            return bytes(source[offset:offset + _HEAD_BYTES])
        if isinstance(source, bytes):
            with open(source, "rb") as file:
                file.seek(offset)
                return file.read(_HEAD_BYTES)
        source.seek(self._base + offset)
        head = source.read(_HEAD_BYTES)
        self._source()
        return head

    def _source(self):
        # What the binding reads: a name, the stream's bytes, or the file object, set back
        # where it stood at the open (Pillow may have read on since).
        if self._file is not None:
            self._file.seek(self._base)
        return self._input

    def load_seek(self, pos):
        # Never called: load() reads through ruduzu. Its presence tells Pillow's
        # ImageFile.Parser that this format loads by its own load() (on the whole data once
        # fed) rather than through a decoder of Pillow's named by the tile, which has none.
        pass

    def load(self, scale=1, transparency=False, antialias=None):
        """Decodes the image. As with Pillow's EPS plugin, scale=N renders PostScript at N
        times the resolution and transparency=True gives RGBA with the unpainted page clear;
        antialias chooses smoothing for this image ("none", "text", "graphics", "all")."""
        if self.tile and (scale != 1 or transparency or antialias is not None):
            self._choose(scale, transparency, antialias)
        if self.tile:
            self.mode = self._pixel_mode
            self.load_prepare()
            decoder = Image._getdecoder(self.mode, "raw", (self.mode, 0, 1))
            decoder.setimage(self.im, (0, 0) + self.size)

            def feed(block):
                consumed, error = decoder.decode(block)
                if error < 0:
                    raise OSError(f"decoder error {error} while reading the rows")

            if self._pixels is not None:
                feed(self._pixels.tobytes())
                self._pixels = None
            else:
                shape = _ruduzu.load_blocks(self._source(), self._opts, self._rows_into(feed))
                ruduzu.warn_fallbacks(shape["warnings"])
            self.tile = []
            if self._exclusive_fp and self._close_exclusive_fp_after_loading:
                self.fp.close()
                self.fp = None
        return Image.Image.load(self)

    def _choose(self, scale, transparency, antialias):
        # Options of this load beside those of the open; a rendering's size follows the scale.
        given = dict(self._given)
        if antialias is not None:
            given["antialias"] = antialias
        if transparency:
            given["transparent"] = True
            if antialias is None and "antialias" not in options:
                given["antialias"] = "all"  # Pillow's transparent device smooths
        rendered = self.info["ruduzu"].get("road") == "postscript"
        if scale != 1:
            if isinstance(scale, bool) or not isinstance(scale, (int, float)) or scale <= 0:
                raise ValueError(f"scale must be a positive number, not {scale!r}")
            for key in ("fit_width", "fit_height"):
                if given.get(key):
                    given[key] = max(1, round(given[key] * scale))
            if not (given.get("fit_width") or given.get("fit_height")):
                for key in ("resolution_x", "resolution_y"):
                    if given.get(key):
                        given[key] = given[key] * scale
                if not (given.get("resolution_x") or given.get("resolution_y")):
                    given["resolution"] = (given.get("resolution") or 72) * scale
        self._opts = _options(given)
        if rendered and (scale != 1 or self._pixels is not None):
            self._pixels = None
            answer = ruduzu.info(self._source(), **given)
            if answer["width"] > 0 and answer["height"] > 0:
                self._size = (answer["width"], answer["height"])
            else:  # known only once rendered
                self._pixels, fallbacks = _ruduzu.load(self._source(), self._opts)
                ruduzu.warn_fallbacks(fallbacks)
                self._size = (self._pixels.shape[1], self._pixels.shape[0])
            self.tile = [("ruduzu", (0, 0) + self.size, 0, None)]
        if transparency:
            self._pixel_mode = "RGBA"

    def _rows_into(self, feed):
        # The load may take another road than identification foresaw (a preview after a
        # failed rendering): other channels are converted block by block; another size
        # cannot be, since .size has told it already.
        declared = len(self.mode)

        def begin(shape):
            if (shape["width"], shape["height"]) != self.size:
                raise OSError(f"the image loaded at {shape['width']} x {shape['height']}, not at "
                              f"the {self.size[0]} x {self.size[1]} identified")
            if shape["channels"] == declared:
                return feed
            return lambda block: feed(_convert(block, shape["channels"], declared))

        return begin


def _register():
    if "EPS" in Image.ID:
        Image.ID.remove("EPS")
    Image.register_open("EPS", RuduzuEpsImageFile, _accept)
    Image.register_extensions("EPS", [".eps", ".epsf", ".epsi", ".ps"])
    Image.register_mime("EPS", "application/postscript")


_register()
