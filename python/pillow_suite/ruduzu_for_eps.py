"""A pytest plugin (-p ruduzu_for_eps) that puts ruduzu's Pillow plugin in place of Pillow's
own EPS plugin before any test imports PIL.Image, and writes which tests opened a file
through it to the JSON file named by RUDUZU_OPENS_REPORT (test name: number of opens)."""

import json
import os

import pytest
from PIL import Image

import ruduzu.pillow

_opens = {}
_current = [None]
_open = ruduzu.pillow.RuduzuEpsImageFile._open


def _counted_open(self):
    _opens[_current[0]] = _opens.get(_current[0], 0) + 1
    return _open(self)


ruduzu.pillow.RuduzuEpsImageFile._open = _counted_open


def _check_registered(when):
    Image.init()  # imports every plugin Pillow has: none may take EPS back
    opener = Image.OPEN.get("EPS", (None,))[0]
    if opener is not ruduzu.pillow.RuduzuEpsImageFile:
        raise RuntimeError(f"{when}, Pillow opens EPS with {opener!r}, not ruduzu's plugin")


_check_registered("at the start")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    _current[0] = item.name
    _check_registered(f"before {item.nodeid}")
    yield
    _current[0] = None


def pytest_sessionfinish(session, exitstatus):
    report = os.environ.get("RUDUZU_OPENS_REPORT")
    if report:
        with open(report, "w") as out:
            json.dump(_opens, out)
