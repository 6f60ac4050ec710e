"""The Pillow plugin: PIL.Image.open on EPS files goes through ruduzu."""

import io

import numpy as np
import pytest
from PIL import Image, ImageFile, UnidentifiedImageError

import ruduzu
import ruduzu.pillow
from conftest import ghostscripts_coverage, gradient, over


def test_binary_eps_opens_at_its_size_with_its_pixels(samples):
    path = samples / "target_tiff.eps"
    with Image.open(path) as im:
        assert isinstance(im, ruduzu.pillow.RuduzuEpsImageFile)
        assert im.format == "EPS"
        info = ruduzu.info(path)
        assert im.size == (info["width"], info["height"])
        assert np.array_equal(np.asarray(im), ruduzu.load(path, antialias="none"))  # as Pillow


@pytest.mark.parametrize("channels", [1, 3])
def test_producers_epsf_opens_at_its_size_with_its_pixels(pillow_eps, channels):
    pixels = gradient(41, 29, channels)
    with Image.open(pillow_eps(pixels)) as im:
        # The mode its %ImageData declares, as Pillow reports it; rendered, the pixels RGB.
        assert (im.size, im.mode) == ((29, 41), "L" if channels == 1 else "RGB")
        im.load()  # first, as with Pillow's plugin: tobytes() takes the mode before loading
        assert im.mode == "RGB"
        assert np.array_equal(np.asarray(im), np.broadcast_to(pixels, (41, 29, 3)))


def saved_eps(tmp_path, pixels):
    path = tmp_path / "saved.eps"
    ruduzu.save(pixels, path)
    return path


def test_hex_epsf_opens_grey_with_its_pixels(tmp_path):
    pixels = gradient(23, 31, 1)[:, :, 0]
    with Image.open(saved_eps(tmp_path, pixels)) as im:
        assert (im.size, im.mode) == ((31, 23), "L")
        assert np.array_equal(np.asarray(im), pixels)


def test_a_stream_without_a_file_opens_too(tmp_path):
    pixels = gradient(12, 17, 1)[:, :, 0]
    data = saved_eps(tmp_path, pixels).read_bytes()
    with Image.open(io.BytesIO(data)) as im:
        assert im.size == (17, 12)
        assert np.array_equal(np.asarray(im), pixels)


@pytest.mark.parametrize("rendered", [False, True])
def test_pillows_incremental_parser_loads_through_the_plugin(tmp_path, drawing, rendered):
    pixels = gradient(23, 31, 1)[:, :, 0]
    path = drawing if rendered else saved_eps(tmp_path, pixels)
    expected = ruduzu.load(drawing, antialias="none") if rendered else pixels
    data = path.read_bytes()
    parser = ImageFile.Parser()
    for start in range(0, len(data), 1000):  # in pieces, as they come from a socket
        parser.feed(data[start:start + 1000])
    with parser.close() as im:
        assert isinstance(im, ruduzu.pillow.RuduzuEpsImageFile)
        assert np.array_equal(np.asarray(im).reshape(expected.shape), expected)


def test_file_objects_are_read_in_place_and_streams_whole(tmp_path):
    pixels = gradient(12, 17, 1)[:, :, 0]
    data = saved_eps(tmp_path, pixels).read_bytes()

    class Counting(io.BytesIO):
        reads = 0

        def readinto(self, buffer):
            self.reads += 1
            return super().readinto(buffer)

    class Unseekable(io.BytesIO):
        def seekable(self):
            return False

    for f in (Counting(data), Unseekable(data)):
        with Image.open(f) as im:
            assert np.array_equal(np.asarray(im), pixels)
    with Image.open(f := Counting(data)) as im:
        im.load()
        assert f.reads > 0  # the reader read the file object itself


class _EndlessPostScript(io.RawIOBase):
    """A file object without a file behind it that never ends: "%!PS" and then comments.
    Serving more than `most` bytes fails the test (nothing stopped the copy)."""

    def __init__(self, most):
        self.position = 0
        self.most = most

    def readable(self):
        return True

    def seekable(self):
        return True

    def seek(self, offset, whence=io.SEEK_SET):
        assert (offset, whence) == (0, io.SEEK_SET)
        self.position = 0
        return 0

    def tell(self):
        return self.position

    def readinto(self, buffer):
        assert self.position <= self.most, f"{self.position} bytes copied, past every limit"
        line = b"%!PS-Adobe-3.0 EPSF-3.0\n" if self.position == 0 else b"%" * 63 + b"\n"
        count = min(len(buffer), 1 << 20) // len(line) * len(line) or len(line)
        chunk = (line if self.position == 0 else line * (count // len(line)))[:len(buffer)]
        buffer[:len(chunk)] = chunk
        self.position += len(chunk)
        return len(chunk)


def test_a_stream_is_read_up_to_the_limit_and_refused_past_it(monkeypatch):
    assert ruduzu.pillow.stream_limit == ruduzu.STANDARD_INPUT_LIMIT == 256 << 20
    monkeypatch.setattr(ruduzu.pillow, "stream_limit", 4 << 20)
    with pytest.raises(ruduzu.Error) as refused:
        Image.open(io.BufferedReader(_EndlessPostScript(most=64 << 20)))
    assert refused.value.name == "STATUS_LIMIT_EXCEEDED"
    assert "larger than the limit of 4194304 bytes" in refused.value.reason


def test_rendered_epsf_size_comes_from_the_page(samples):
    with Image.open(samples / "target.eps") as im:
        assert (im.size, im.mode) == ((120, 90), "RGB")
        assert im.getpixel((0, 0)) == (217, 217, 217)


def test_files_that_are_not_eps_are_left_to_pillow(tmp_path):
    (tmp_path / "cut.eps").write_bytes(b"\xc5\xd0\xd3\xc6\x1e\0\0\0")  # a header cut short
    with pytest.raises(UnidentifiedImageError):
        Image.open(tmp_path / "cut.eps")
    Image.new("L", (3, 2), 7).save(tmp_path / "plain.png")
    with Image.open(tmp_path / "plain.png") as im:
        assert im.format == "PNG"


def test_plugin_options_choose_the_preview(samples, monkeypatch):
    path = samples / "target_tiff.eps"
    monkeypatch.setitem(ruduzu.pillow.options, "skip_postscript", True)
    with Image.open(path) as im:
        preview = ruduzu.load(path, skip_postscript=True)
        assert im.size == (preview.shape[1], preview.shape[0])
        assert np.array_equal(np.asarray(im).reshape(preview.shape), preview)


def test_a_fallback_with_other_channels_keeps_the_declared_mode(failing_postscript):
    with pytest.warns(ruduzu.FallbackWarning):
        with Image.open(failing_postscript) as im:
            assert (im.size, im.mode) == ((120, 90), "RGB")  # identified as a rendering
            got = np.asarray(im)
        grey = ruduzu.load(failing_postscript)  # the preview's grey rows
    assert np.array_equal(got, np.repeat(grey, 3, axis=2))


@pytest.mark.parametrize("source, target, pixel, expected", [
    (1, 3, [9], [9, 9, 9]),
    (1, 4, [9], [9, 9, 9, 255]),
    (3, 1, [255, 0, 0], [76]),
    (4, 3, [1, 2, 3, 4], [1, 2, 3]),
    (4, 1, [0, 255, 0, 7], [150]),
])
def test_channel_conversion_of_fallback_rows(source, target, pixel, expected):
    assert list(ruduzu.pillow._convert(bytes(pixel * 2), source, target)) == expected * 2


def test_an_unusable_postscript_section_is_refused_as_pillow_refuses_it(unusable_postscript):
    from PIL import EpsImagePlugin

    path, _ = unusable_postscript
    with pytest.raises(SyntaxError):  # Pillow's own plugin, on the same file
        EpsImagePlugin.EpsImageFile(str(path))
    with pytest.raises(UnidentifiedImageError):
        Image.open(path)
    with open(path, "rb") as stream:  # no file name: the same answer
        with pytest.raises(UnidentifiedImageError):
            Image.open(io.BytesIO(stream.read()))


def _pillows_own(path, **load):
    from PIL import EpsImagePlugin

    image = EpsImagePlugin.EpsImageFile(str(path))
    image.load(**load)
    return image


@pytest.mark.parametrize("scale", [1, 2, 3])
def test_renderings_are_pillows_own_at_every_scale(drawing, scale):
    ours, theirs = Image.open(drawing), _pillows_own(drawing, scale=scale)
    ours.load(scale=scale)
    assert (ours.size, ours.mode) == (theirs.size, theirs.mode)
    assert np.array_equal(np.asarray(ours), np.asarray(theirs))


@pytest.mark.parametrize("image_data", [b"", b'%ImageData: 50 40 8 3 0 1 2 "beginimage"\n'])
def test_a_fractional_box_renders_at_pillows_whole_points(drawing, monkeypatch, image_data):
    # Pillow's plugin takes %%BoundingBox alone: its whole sides, the drawing at its corner.
    drawing.write_bytes(drawing.read_bytes().replace(
        b"%%BoundingBox: 0 0 100 80", b"%%BoundingBox: 10 20 110 101\n"
        b"%%HiResBoundingBox: 10.3 20.6 109.4 100.9").replace(
        b"%%EndComments\n", b"%%EndComments\n" + image_data))
    width, height = (50, 40) if image_data else (100, 81)
    for scale in (1, 2):
        ours, theirs = Image.open(drawing), _pillows_own(drawing, scale=scale)
        ours.load(scale=scale)
        assert ours.size == theirs.size == (width * scale, height * scale)
        assert ours.mode == theirs.mode
        assert np.array_equal(np.asarray(ours), np.asarray(theirs))
    monkeypatch.setitem(ruduzu.pillow.options, "crop", "box")  # a choice of one's own wins
    assert Image.open(drawing).size == (99, 80)


@pytest.mark.parametrize("place, image_data, size", [
    ("after", b'%ImageData: 50 40 8 3 0 1 2 "beginimage"', (50, 40)),  # the declared image's
    ("after", b'%ImageData: 150 40 1 1 0 1 2 "beginimage"', (150, 40)),  # stretched across
    ("before", b'%ImageData: 50 40 8 4 0 1 2 "beginimage"', (100, 80)),  # in the header: unread
])
def test_a_page_that_declares_its_image_renders_at_pillows_size(
        drawing, monkeypatch, place, image_data, size):
    # Pillow reads %ImageData among the comments after %%EndComments.
    end = b"%%EndComments"
    drawing.write_bytes(drawing.read_bytes().replace(
        end, end + b"\n" + image_data if place == "after" else image_data + b"\n" + end))
    from PIL import EpsImagePlugin

    for scale in (1, 2):
        ours, theirs = Image.open(drawing), _pillows_own(drawing, scale=scale)
        assert (ours.size, ours.mode) == (size, EpsImagePlugin.EpsImageFile(str(drawing)).mode)
        ours.load(scale=scale)
        assert ours.size == theirs.size == (size[0] * scale, size[1] * scale)
        assert np.abs(np.asarray(ours, float) - np.asarray(theirs, float)).mean() < 1
    monkeypatch.setitem(ruduzu.pillow.options, "resolution", 144)  # a size of one's own
    info = ruduzu.info(drawing, resolution=144)
    assert Image.open(drawing).size == (info["width"], info["height"])


@pytest.mark.parametrize("ending", [b"\n", b"\r", b"\r\n"])
def test_the_dsc_keys_are_pillows_own(drawing, ending):
    drawing.write_bytes(drawing.read_bytes().replace(b"\n", ending).replace(
        b"%%Title", b"%%Pages: 1" + ending + b"%%DocumentNeededResources" + ending + b"%%Title"))
    theirs = _pillows_own(drawing).info
    ours = dict(Image.open(drawing).info)
    assert ours.pop("ruduzu")["road"] == "postscript"
    assert ours == theirs


@pytest.mark.parametrize("inserted", [
    b"%%For: someone \t\n%%Key  \n",  # trailing spaces and tabs kept, as Pillow keeps them
    b"%AI9_Begin\n%!Other\n% a remark\n%Note: x\n",  # single-% comments, as Pillow reads them
    b"%%For: a\n\n\n",  # an empty line (a third line end) ends the header comments
    b"%%For: a\r\r\n",  # as CR CR LF does
    b"%%For: a\n  \n",  # and a line of spaces
])
def test_the_header_comments_end_where_pillows_end(drawing, inserted):
    text = drawing.read_bytes()
    drawing.write_bytes(text.replace(b"%%Title", inserted + b"%%Pages: 1\n%%Title"))
    theirs = _pillows_own(drawing).info
    ours = dict(Image.open(drawing).info)
    ours.pop("ruduzu")
    # The DSC keys ruduzu's identification finds stay where Pillow stops before them.
    found = set(ruduzu.pillow._DSC_KEYS.values())
    assert {key: ours[key] for key in ours if key in theirs or key not in found} == theirs


def test_smoothing_is_chosen_per_open_or_per_image(drawing, monkeypatch):
    smooth = ruduzu.load(drawing, antialias="all")
    assert not np.array_equal(smooth, ruduzu.load(drawing, antialias="none"))
    image = Image.open(drawing)
    image.load(antialias="all")
    assert np.array_equal(np.asarray(image), smooth)
    monkeypatch.setitem(ruduzu.pillow.options, "antialias", "all")
    assert np.array_equal(np.asarray(Image.open(drawing)), smooth)


@pytest.mark.parametrize("bits, number, mode", [
    (8, 1, "L"), (8, 2, "LAB"), (8, 3, "RGB"), (8, 4, "CMYK"), (1, 1, "1"),
    (4, 1, "RGB"),  # a depth Pillow does not name: the rendering's mode
])
def test_the_mode_at_open_is_the_declared_images_and_after_load_the_pixels(
        tmp_path, bits, number, mode):
    path = tmp_path / "declared.eps"
    path.write_bytes(b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 20\n%%EndComments\n"
                     b"%ImageData: 30 20 " + b"%d %d" % (bits, number) + b' 0 1 1 "image"\n'
                     b"0.5 setgray 0 0 30 20 rectfill showpage\n")
    from PIL import EpsImagePlugin

    assert EpsImagePlugin.EpsImageFile(str(path)).mode == mode  # Pillow's own plugin
    with Image.open(path) as im:
        assert (im.mode, im.size) == (mode, (30, 20))
        im.load()
        assert im.mode == "RGB" and np.asarray(im).shape == (20, 30, 3)
    with open(path, "rb") as stream:  # a file object: the same
        assert Image.open(stream).mode == mode


def test_without_image_data_the_mode_at_open_is_the_pixels(samples, tmp_path):
    with Image.open(samples / "target_tiff.eps") as im:  # the PostScript decides: rendered
        assert im.mode == "RGB"
    with Image.open(saved_eps(tmp_path, gradient(5, 7, 1)[:, :, 0])) as im:  # 8-bit grey hex
        assert im.mode == "L"


def test_load_with_transparency_is_pillows_own(drawing):
    ours, theirs = Image.open(drawing), _pillows_own(drawing, transparency=True)
    ours.load(transparency=True)
    assert (ours.mode, ours.size) == (theirs.mode, theirs.size) == ("RGBA", (100, 80))
    reference = ghostscripts_coverage(drawing, 100, 80)
    for background in (255, 0):
        assert np.abs(over(np.asarray(ours), background) -
                      over(np.asarray(theirs), background)).mean() < 1
        assert np.abs(over(np.asarray(ours), background) - over(reference, background)).mean() < 1
    # The samples themselves, a clear pixel's colour too: without its alpha the page is white.
    assert np.abs(np.asarray(ours, float) - np.asarray(theirs, float)).mean() < 1


@pytest.mark.parametrize("change", [
    (b"%%Creator", b"\n%%Creator"),  # an empty line among the header comments
    (b"0 0 100 80", b"10 20 110 100"),  # a box away from the origin
    (b"\n", b"\r"),  # old Mac line ends
])
def test_opens_loads_and_thumbnails_as_pillows_own(drawing, change):
    drawing.write_bytes(drawing.read_bytes().replace(*change))
    with open(drawing, "rb") as stream:  # from a file object, as Pillow's tests open them
        ours = Image.open(io.BytesIO(stream.read()))
    theirs = _pillows_own(drawing)
    assert ours.size == theirs.size
    ours.load()
    assert ours.mode == theirs.mode and np.array_equal(np.asarray(ours), np.asarray(theirs))
    small, theirs_small = Image.open(drawing), _pillows_own(drawing)
    small.thumbnail((50, 50))
    theirs_small.thumbnail((50, 50))
    assert small.size == theirs_small.size


def test_a_box_in_the_trailer_is_the_trailers(drawing):
    drawing.write_bytes(drawing.read_bytes().replace(b"0 0 100 80", b"(atend)") +
                        b"%%Trailer\n%%BoundingBox: 0 0 100 80\n")
    with Image.open(drawing) as im:  # Pillow's own plugin cannot open it
        assert (im.size, im.info["BoundingBox"]) == ((100, 80), "0 0 100 80")
