"""ruduzu's info, load and save, as Python callers use them."""

import io
import os
import shutil
import signal
import threading
import time
import warnings

import numpy as np
import pytest
from PIL import Image

import ruduzu
from conftest import (DRAWING_DISC, DRAWING_TEXT, ghostscripts_coverage, gradient, over,
                      tiff_section)

JSON_FIELDS = ["file", "status", "format", "width", "height", "bitsPerPixel", "imageSize",
               "compression"]


def test_info_gives_the_json_fields(samples):
    info = ruduzu.info(samples / "gradient.eps")
    assert list(info)[:len(JSON_FIELDS)] == JSON_FIELDS
    assert (info["status"], info["format"], info["width"], info["height"],
            info["bitsPerPixel"]) == (1, 16, 4, 2, 8)
    assert info["file"] == str(samples / "gradient.eps")
    rendered = ruduzu.info(samples / "target.eps")
    assert rendered["format"] == 300 and rendered.get("fallback", False) is True


def test_load_gives_a_hex_image_byte_for_byte(samples):
    loaded = ruduzu.load(samples / "gradient.eps")  # hex rows 00408FFF and FF8F4000
    assert loaded.dtype == np.uint8
    assert loaded.shape == (2, 4, 1)
    assert loaded[:, :, 0].tolist() == [[0x00, 0x40, 0x8F, 0xFF], [0xFF, 0x8F, 0x40, 0x00]]


@pytest.mark.parametrize("channels", [1, 3])
def test_load_renders_a_producers_epsf_to_its_pixels(pillow_eps, channels):
    # Pillow's writer makes an EPSF that the module's scan leaves to the renderer; rendered
    # at 72 dpi it gives back every pixel, grey as equal RGB triples.
    pixels = gradient(37, 53, channels)
    loaded = ruduzu.load(pillow_eps(pixels))
    assert loaded.shape == (37, 53, 3)
    assert np.array_equal(loaded, np.broadcast_to(pixels, (37, 53, 3)))


def test_load_renders_plain_epsf_at_its_size(samples):
    page = ruduzu.load(samples / "target.eps")
    assert page.shape == (90, 120, 3)  # BoundingBox 0 0 120 90 at 72 dpi
    assert (page[0, 0] == 217).all() and (page[-1, -1] == 217).all()  # 0.85 setgray field
    assert len(np.unique(page.reshape(-1, 3), axis=0)) > 2  # the rings are drawn
    assert ruduzu.load(samples / "target.eps", resolution=144).shape == (180, 240, 3)
    assert ruduzu.load(samples / "target.eps", resolution_x=36, resolution_y=144.0).shape == (
        180, 60, 3)
    assert ruduzu.load(samples / "target.eps", fit_width=60).shape == (45, 60, 3)
    clear = ruduzu.load(samples / "target.eps", transparent=True)
    assert clear.shape == (90, 120, 4) and clear[..., 3].max() == 255


def test_load_takes_the_tiff_preview_as_libtiff_reads_it(samples):
    path = samples / "target_tiff.eps"
    preview = ruduzu.load(path, skip_postscript=True)
    tiff = Image.open(io.BytesIO(tiff_section(path)))
    expected = np.asarray(tiff.convert("L" if preview.shape[2] == 1 else "RGB"))
    assert preview.shape[:2] == (tiff.height, tiff.width)
    assert np.array_equal(preview.reshape(expected.shape), expected)


@pytest.mark.parametrize("shape", [(19, 23), (19, 23, 1)])
def test_save_and_load_round_trip(tmp_path, shape):
    pixels = gradient(19, 23, 1).reshape(shape)
    ruduzu.save(pixels, tmp_path / "out.eps")
    assert np.array_equal(ruduzu.load(tmp_path / "out.eps")[:, :, 0], pixels.reshape(19, 23))


def test_save_turns_colour_into_luma_and_reads_views(tmp_path):
    rgb = gradient(8, 10, 3)
    ruduzu.save(rgb[:, ::-1], tmp_path / "colour.eps")  # a view: copied to rows in order
    r, g, b = (rgb[:, ::-1, i].astype(np.uint32) for i in range(3))
    luma = ((299 * r + 587 * g + 114 * b + 500) // 1000).astype(np.uint8)
    assert np.array_equal(ruduzu.load(tmp_path / "colour.eps")[:, :, 0], luma)


def test_save_keeps_colour_when_asked_and_composites_alpha_over_white(tmp_path):
    rgba = gradient(7, 11, 4)
    ruduzu.save(rgba[:, :, :3], tmp_path / "rgb.eps", colour=True)
    assert np.array_equal(ruduzu.load(tmp_path / "rgb.eps"), rgba[:, :, :3])
    assert ruduzu.info(tmp_path / "rgb.eps")["bitsPerPixel"] == 24
    ruduzu.save(rgba, tmp_path / "rgba.eps", colour=True)
    c, a = rgba[:, :, :3].astype(np.uint32), rgba[:, :, 3:].astype(np.uint32)
    over_white = ((c * a + 255 * (255 - a) + 127) // 255).astype(np.uint8)
    assert np.array_equal(ruduzu.load(tmp_path / "rgba.eps"), over_white)
    # A grey array stays 8-bit grey; colour takes a bool only.
    ruduzu.save(rgba[:, :, 0], tmp_path / "grey.eps", colour=True)
    assert ruduzu.info(tmp_path / "grey.eps")["bitsPerPixel"] == 8
    with pytest.raises(TypeError):
        ruduzu.save(rgba, tmp_path / "bad.eps", colour="yes")


def test_pillow_renders_a_colour_save_sample_for_sample(tmp_path):
    # 40 x 24 pixels make a 30 x 18 point box; at scale 4 (288 dpi) each sample is 3 x 3 pixels.
    from PIL import EpsImagePlugin

    rgb = gradient(24, 40, 3)
    ruduzu.save(rgb, tmp_path / "c.eps", colour=True)
    eps = EpsImagePlugin.EpsImageFile(str(tmp_path / "c.eps"))  # Pillow's own, not ours
    eps.load(scale=4)
    rendered = np.asarray(eps.convert("RGB"))
    assert np.array_equal(rendered, rgb.repeat(3, axis=0).repeat(3, axis=1))


def test_save_with_a_tiff_preview_loads_through_both_sections(tmp_path):
    rgb = gradient(12, 16, 3)
    ruduzu.save(rgb, tmp_path / "p.eps", colour=True, preview="tiff")
    assert (tmp_path / "p.eps").read_bytes()[:4] == b"\xc5\xd0\xd3\xc6"
    assert np.array_equal(ruduzu.load(tmp_path / "p.eps", skip_postscript=True), rgb)
    assert np.array_equal(ruduzu.load(tmp_path / "p.eps", resolution=96), rgb)
    with pytest.raises(ruduzu.InvalidValueError, match="preview"):
        ruduzu.save(rgb, tmp_path / "bad.eps", preview="wmf")
    assert not (tmp_path / "bad.eps").exists()


@pytest.mark.parametrize("array, error", [
    (np.zeros((4, 4), np.float32), TypeError),
    (np.zeros((2, 2, 2, 2), np.uint8), ValueError),
    (np.zeros((4, 4, 5), np.uint8), ValueError),
])
def test_save_refuses_arrays_it_cannot_write(tmp_path, array, error):
    with pytest.raises(error):
        ruduzu.save(array, tmp_path / "out.eps")
    assert not (tmp_path / "out.eps").exists()


def test_load_to_file_writes_the_tools_outputs(tmp_path, samples):
    ruduzu.load_to_file(samples / "gradient.eps", tmp_path / "g.png")
    ruduzu.load_to_file(samples / "gradient.eps", tmp_path / "g.raw", format="pgm")
    with Image.open(tmp_path / "g.png") as png, Image.open(tmp_path / "g.raw") as pgm:
        assert np.array_equal(np.asarray(png), np.asarray(pgm))
        assert np.asarray(pgm).tolist() == ruduzu.load(samples / "gradient.eps")[:, :, 0].tolist()
    with pytest.raises(ruduzu.Error):
        ruduzu.load_to_file(samples / "gradient.eps", tmp_path / "g.gif")


def test_failures_raise_with_status_name_and_reason(tmp_path):
    with pytest.raises(ruduzu.Error) as missing:
        ruduzu.load(tmp_path / "missing.eps")
    assert (missing.value.status, missing.value.name) == (-10, "STATUS_FILE_OPEN")
    assert missing.value.reason and "status -10 (STATUS_FILE_OPEN)" in str(missing.value)

    (tmp_path / "words.txt").write_text("no image here\n")
    for call in (ruduzu.info, ruduzu.load):
        with pytest.raises(ruduzu.Error) as refused:
            call(tmp_path / "words.txt")
        assert (refused.value.status, refused.value.name) == (0, "STATUS_NOT_RECOGNISED")
        assert refused.value.reason

    with pytest.raises(ruduzu.Error) as unwritable:
        ruduzu.save(np.zeros((2, 2), np.uint8), tmp_path / "no-such-folder" / "out.eps")
    assert unwritable.value.status < 0 and unwritable.value.reason

    with pytest.raises(TypeError):
        ruduzu.load(tmp_path / "missing.eps", no_such_option=True)


@pytest.mark.parametrize("options, status, named", [
    ({"resolution": 9999}, -13, "resolution must be"),    # STATUS_INVALID_PARAMETER
    # STATUS_LIMIT_EXCEEDED: the 4 x 2 image has 8
    ({"max_pixels": 7}, -605, "(raise it with max_pixels)"),
    ({"postscript_seconds": 0}, -13, "postscript_seconds must be 1 to 86400"),
    ({"renderer_memory": 1 << 40}, -13, "renderer_memory must be"),
    ({"fit_width": 10, "resolution": 150}, -13,
     "fit_width and resolution cannot be asked together"),
])
def test_options_reach_the_library(samples, options, status, named):
    with pytest.raises(ruduzu.Error) as refused:
        ruduzu.load(samples / "gradient.eps", **options)
    # Reasons name the keywords.
    assert refused.value.status == status and named in refused.value.reason


def test_a_fallback_warns_and_strict_refuses_it(failing_postscript, samples):
    with pytest.warns(ruduzu.FallbackWarning, match="TIFF preview"):
        pixels = ruduzu.load(failing_postscript)
    assert np.array_equal(pixels, ruduzu.load(samples / "target_tiff.eps", skip_postscript=True))
    with pytest.raises(ruduzu.Error) as refused:
        ruduzu.load(failing_postscript, strict=True)
    assert refused.value.name == "STATUS_RENDER_FAILED"


def test_threads_load_different_files_at_once(tmp_path):
    from concurrent.futures import ThreadPoolExecutor

    images = [gradient(40 + i, 30 + i, 1)[:, :, 0] for i in range(8)]
    paths = []
    for i, pixels in enumerate(images):
        paths.append(tmp_path / f"f{i}.eps")
        ruduzu.save(pixels, paths[-1])
    with ThreadPoolExecutor(max_workers=8) as pool:
        loaded = list(pool.map(lambda p: ruduzu.load(p)[:, :, 0], paths * 4))
    for got, expected in zip(loaded, images * 4):
        assert np.array_equal(got, expected)


def test_first_loads_from_many_threads_all_end(samples):
    # In a fresh interpreter, so that no load has run before the threads start; a hang ends
    # with the timeout instead of stopping the suite.
    import subprocess
    import sys

    script = (
        "import sys, threading, ruduzu\n"
        "shapes = []\n"
        "threads = [threading.Thread(target=lambda: shapes.append(ruduzu.load(sys.argv[1]).shape))\n"
        "           for _ in range(8)]\n"
        "for t in threads: t.start()\n"
        "for t in threads: t.join()\n"
        "print(len(shapes), shapes[0])\n")
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", script, str(samples / "gradient.eps")],
                              capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stdout.strip()) == (0, "8 (2, 4, 1)"), done.stderr


# Run in a process of its own, which the test interrupts as a terminal's Ctrl-C would: the
# call, then what the process holds once KeyboardInterrupt has come out of it.
INTERRUPTED = """
import json, os, signal, sys, time, warnings
import ruduzu, ruduzu.pillow
from PIL import Image

# A process started in the background inherits SIGINT ignored, and Python then leaves it so:
# Python's own handler, as an interactive session has.
signal.signal(signal.SIGINT, signal.default_int_handler)
call, source, out = sys.argv[1:]
calls = {
    "load": lambda: ruduzu.load(source),
    "load_to_file": lambda: ruduzu.load_to_file(source, os.path.join(out, "p.png")),
    "pillow": lambda: Image.open(source).load(),
}
fallbacks = []
warnings.simplefilter("always", ruduzu.FallbackWarning)
warnings.showwarning = lambda message, category, *rest: (
    fallbacks.append(str(message)) if issubclass(category, ruduzu.FallbackWarning) else None)
print("ready", flush=True)
try:
    calls[call]()
    result = "returned"
except KeyboardInterrupt:
    result = "KeyboardInterrupt"
ended = time.monotonic()
children = []
for entry in os.listdir("/proc"):
    try:
        with open(f"/proc/{entry}/stat") as f:
            if int(f.read().rsplit(")", 1)[1].split()[1]) == os.getpid():
                children.append(entry)
    except (OSError, ValueError):
        pass
print(json.dumps({"result": result, "ended": ended, "children": children,
                  "fallbacks": fallbacks}))
"""


def session_processes(session):
    """The processes of a session still there, zombies included."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[3]) == session:
                    found.append(entry)
        except (OSError, ValueError):
            pass
    return found


@pytest.mark.parametrize("call", ["load", "load_to_file", "pillow"])
def test_ctrl_c_ends_a_render_at_once_with_no_child_no_folder_and_no_output(
        five_second_render, tmp_path, call):
    import json
    import subprocess
    import sys

    if shutil.which("gs") is None:
        pytest.skip("Ghostscript is not installed")
    out, temporary = tmp_path / "out", tmp_path / "tmp"
    out.mkdir()
    temporary.mkdir()
    child = subprocess.Popen(
        [sys.executable, "-c", INTERRUPTED, call, str(five_second_render), str(out)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
        env=dict(os.environ, TMPDIR=str(temporary)))
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()
        time.sleep(1)  # the render under way
        interrupted = time.monotonic()
        os.kill(child.pid, signal.SIGINT)
        answer, errors = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, errors
    answer = json.loads(answer)
    # Were Ctrl-C to go unseen, the render would run its 5 seconds, or the preview load.
    assert answer["result"] == "KeyboardInterrupt"
    assert answer["ended"] - interrupted < 0.5
    assert answer["fallbacks"] == []
    assert answer["children"] == []  # the renderer ended and reaped
    assert session_processes(child.pid) == []
    assert list(out.iterdir()) == []
    assert list(temporary.iterdir()) == []  # no run folder left


def test_the_limits_environment_variables_are_the_defaults_as_for_the_tool():
    import subprocess
    import sys

    script = ("import ruduzu._ruduzu as r; o = r.Options()\n"
              "print(o.postscript_seconds, o.tiff_seconds, o.wmf_seconds)\n")
    env = dict(os.environ, RUDUZU_POSTSCRIPT_SECONDS="7", RUDUZU_TIFF_SECONDS="not a number",
               RUDUZU_WMF_SECONDS="9")
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                          text=True, timeout=60)
    assert (done.returncode, done.stdout.split()) == (0, ["7", "60", "9"]), done.stderr


def test_an_unusable_postscript_section_warns_and_strict_refuses_it(unusable_postscript):
    path, why = unusable_postscript
    with pytest.warns(ruduzu.FallbackWarning) as caught:
        pixels = ruduzu.load(path)
    assert [str(w.message) for w in caught] == [why + "; loading the TIFF preview instead"]
    assert pixels.shape == (90, 120, 1)
    with pytest.raises(ruduzu.Error) as refused:
        ruduzu.load(path, strict=True)
    assert (refused.value.name, refused.value.reason) == ("STATUS_INVALID_FORMAT", why)


@pytest.mark.parametrize("antialias, smooth_text, smooth_disc", [
    ("all", True, True), ("text", True, False), ("graphics", False, True),
    ("none", False, False)])
def test_antialias_chooses_what_the_renderer_smooths(drawing, antialias, smooth_text,
                                                     smooth_disc):
    page = ruduzu.load(drawing, antialias=antialias)
    painted = {(255, 255, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)}

    def smoothed(where):
        return not {tuple(p) for p in page[where].reshape(-1, 3)} <= painted

    assert (smoothed(DRAWING_TEXT), smoothed(DRAWING_DISC)) == (smooth_text, smooth_disc)
    if antialias == "all":  # the default
        assert np.array_equal(page, ruduzu.load(drawing))
    with pytest.raises(ValueError, match="antialias must be none, text, graphics or all"):
        ruduzu.load(drawing, antialias="some")


def test_transparency_carries_the_renderers_coverage_with_the_colour_unblended(drawing):
    clear = ruduzu.load(drawing, transparent=True)
    reference = ghostscripts_coverage(drawing, 100, 80)
    assert clear.shape == reference.shape == (80, 100, 4)
    assert len(np.unique(clear[..., 3])) > 8  # smoothed edges: more than clear and opaque
    for background in (255, 0):  # no white fringes over black, no dark ones over white
        assert np.abs(over(clear, background) - over(reference, background)).mean() < 1
    assert tuple(clear[0, -1]) == (255, 255, 255, 0)  # the unpainted corner: clear, the page's
    assert tuple(clear[25, 50]) == (255, 0, 0, 255)  # inside the disc: opaque red


def test_crop_chooses_a_documents_page_or_its_box(tmp_path):
    if shutil.which("gs") is None:
        pytest.skip("Ghostscript is not installed")
    document = tmp_path / "document.ps"
    document.write_bytes(b"%!PS-Adobe-3.0\n%%BoundingBox: 10 10 110 60\n"
                         b"%%HiResBoundingBox: 10.5 10.25 109.5 59.75\n"
                         b"%%DocumentMedia: A4 595 842 0 () ()\n%%EndComments\n"
                         b"0 setgray 20 20 50 20 rectfill showpage\n")
    assert ruduzu.load(document).shape[:2] == (842, 595)  # the default: its page
    assert ruduzu.load(document, crop="page").shape[:2] == (842, 595)
    assert ruduzu.load(document, crop="box").shape[:2] == (50, 99)
    assert ruduzu.info(document, crop="whole-box")["width"] == 100
    assert ruduzu.load(document, crop="whole-box").shape[:2] == (50, 100)
    with pytest.raises(ValueError, match="crop must be box, page or whole-box"):
        ruduzu.load(document, crop="ink")
