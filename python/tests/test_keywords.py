"""The keywords of info, load and load_to_file: size= as the tool's --size, every keyword of
the table in the docstrings, and type stubs shipped beside the package that name them all."""

import ast
import pathlib
import pydoc

import pytest

import ruduzu
from ruduzu import _ruduzu

KEYWORDS = [s["keyword"] for s in _ruduzu.settings()]


@pytest.mark.parametrize("size, shape", [
    ((60, None), (45, 60, 3)),  # a width: the height follows the page's aspect
    ((None, 30), (30, 40, 3)),
    ((60, 30), (30, 40, 3)),    # both: within the box
])
def test_size_fits_the_page_within_the_box_as_the_tools_size(samples, size, shape):
    pixels = ruduzu.load(samples / "target.eps", size=size)
    assert pixels.shape == shape
    fit = {"fit_width": size[0] or 0, "fit_height": size[1] or 0}
    assert (pixels == ruduzu.load(samples / "target.eps", **fit)).all()
    assert (ruduzu.info(samples / "target.eps", size=size)["width"],
            ruduzu.info(samples / "target.eps", size=size)["height"]) == shape[1::-1]


@pytest.mark.parametrize("size, error, words", [
    ((0, 10), ValueError, "size's width must be 1 to 131072 or None"),
    ((None, None), ValueError, "size needs a width, a height or both"),
    ((10, 131073), ValueError, "size's height must be"),
    ("60x40", TypeError, "size takes a pair (width, height), not str"),
    ((60,), TypeError, "size takes a pair"),
    ((60.5, 10), TypeError, "not float for its width"),
    ((True, 10), TypeError, "not bool for its width"),
])
def test_a_size_that_cannot_be_had_is_refused_in_words(samples, size, error, words):
    with pytest.raises(error) as caught:
        ruduzu.load(samples / "target.eps", size=size)
    assert words in str(caught.value)


def test_size_with_a_fit_or_a_resolution_is_refused(samples):
    with pytest.raises(ruduzu.InvalidValueError, match="size and fit_width"):
        ruduzu.load(samples / "target.eps", size=(10, 10), fit_width=5)
    with pytest.raises(ruduzu.InvalidValueError, match="cannot be asked together"):
        ruduzu.load(samples / "target.eps", size=(10, 10), resolution=150)


@pytest.mark.parametrize("call", [ruduzu.info, ruduzu.load, ruduzu.load_to_file])
def test_the_docstrings_list_every_keyword_with_its_range_and_default(call):
    text = pydoc.render_doc(call, renderer=pydoc.plaintext)
    for keyword in ["size"] + KEYWORDS:
        assert f"    {keyword} (" in text, keyword
    assert "resolution (number, dots per inch, 0.001 to 2400, default 72)" in text
    assert "tiff_compression (str, none, lzw or deflate, default deflate)" in text
    assert "max_pixels (int, pixels, 1 to" in text


def test_the_stubs_are_shipped_and_name_every_keyword():
    folder = pathlib.Path(ruduzu.__file__).parent
    assert (folder / "py.typed").exists()
    stub = ast.parse((folder / "__init__.pyi").read_text())
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    typed = [field.target.id for field in classes["LoadOptions"].body
             if isinstance(field, ast.AnnAssign)]
    assert typed == ["size"] + KEYWORDS
    functions = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    for name in ruduzu.__all__:
        assert name in functions or name in classes, name
    for name in ("info", "load", "load_to_file"):
        assert ast.unparse(functions[name].args.kwarg.annotation) == "Unpack[LoadOptions]"
