"""resolution="native": a raster EPS at its image's own size, what info says of it, and the
keyword's refusals."""

import numpy as np
import pytest

import ruduzu
from conftest import gradient


def scaled_eps(path, width, height, points_across, points_down):
    """A colour image of width x height samples drawn on a page of the points given."""
    pixels = gradient(height, width, 3)
    path.write_text(
        "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 %g %g\n%%%%EndComments\n"
        "%g %g scale %d %d 8 [%d 0 0 -%d 0 %d] currentfile /ASCIIHexDecode filter false 3 "
        "colorimage\n%s>\nshowpage\n"
        % (points_across, points_down, points_across, points_down, width, height, width, height,
           height, pixels.tobytes().hex()))
    return pixels


def test_a_scaled_image_loads_at_its_own_size_and_info_says_so(tmp_path):
    path = tmp_path / "scaled.eps"
    pixels = scaled_eps(path, 48, 30, 34.56, 7.2)  # 100 dpi across, 300 down
    loaded = ruduzu.load(path, resolution="native")
    assert loaded.shape == (30, 48, 3)
    assert np.array_equal(loaded, pixels)
    info = ruduzu.info(path, resolution="native")
    assert (info["width"], info["height"]) == (48, 30)
    assert info["images"] == [{"width": 48, "height": 30, "bits": 8, "colour": 3}]
    assert info["resolution"] == {"x": 100, "y": 300}
    assert ruduzu.info(path, native_resolution=True)["resolution"] == {"x": 100, "y": 300}
    assert "images" not in ruduzu.info(path)


def test_the_modules_hex_layout_is_its_own_size_without_a_pass(tmp_path):
    path = tmp_path / "saved.eps"
    ruduzu.save(gradient(20, 33, 1)[:, :, 0], path)
    info = ruduzu.info(path, resolution="native")
    assert info["road"] == "hex-image"
    assert info["images"] == [{"width": 33, "height": 20, "bits": 8, "colour": 1}]
    assert "resolution" not in info
    assert ruduzu.load(path, resolution="native").shape[:2] == (20, 33)


def test_a_page_without_an_image_falls_back_with_a_warning(tmp_path):
    path = tmp_path / "vector.eps"
    path.write_text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n0 0 10 10 rectfill\n")
    with pytest.warns(ruduzu.FallbackWarning, match="no image on the page"):
        assert ruduzu.load(path, resolution="native").shape[:2] == (20, 40)


@pytest.mark.parametrize("others", [{"resolution_x": 150}, {"size": (10, 10)},
                                    {"native_resolution": True}])
def test_native_with_another_resolution_is_refused(samples, others):
    with pytest.raises(ruduzu.InvalidValueError, match="cannot be asked together"):
        ruduzu.load(samples / "target.eps", resolution="native", **others)
