"""Pillow's own EPS tests (Tests/test_file_eps.py of Debian's source of the installed Pillow,
fetched by scripts/fetch-pillow-source.sh, and the parser test of Tests/test_imagefile.py,
which feeds an EPS file to ImageFile.Parser) run twice on this machine: with Pillow's EPS
plugin and with ruduzu's in its place. Every test that passes with Pillow's must pass with
ours, but for those listed in NOT_OURS, which exercise only Pillow's own code."""

import json
import os
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

import ruduzu

SOURCE = pathlib.Path(os.environ.get("RUDUZU_PILLOW_SOURCE", "/var/cache/ruduzu-ci/pillow"))
TESTS = ["Tests/test_file_eps.py", "Tests/test_imagefile.py::TestImageFile::test_parser"]
HERE = pathlib.Path(__file__).resolve().parent

# Tests of Pillow's own writer or internals, by function name: what they call is Pillow's code
# whichever plugin opens EPS files. Each is checked to open no file through ours, so that the
# list cannot hide a failure of our plugin.
NOT_OURS = {
    "test_invalid_file": "constructs PIL.EpsImagePlugin.EpsImageFile directly on a JPEG file: "
                         "Pillow's own class, not the one Image.open uses",
    "test_readline": "reads lines with PIL.EpsImagePlugin.PSFile, a helper inside Pillow's "
                     "plugin",
    "test_image_mode_not_supported": "saves an RGBA image as EPS: Pillow's own writer refuses "
                                     "the mode; nothing is opened",
}


def _run(tmp_path, name, ours):
    """Runs Pillow's EPS tests: the outcome of each test by name (with its parameters), the
    opens through ours by test name, pytest's output."""
    junit, opens = tmp_path / f"{name}.xml", tmp_path / f"{name}-opens.json"
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", PYTEST_DISABLE_PLUGIN_AUTOLOAD="1",
               RUDUZU_OPENS_REPORT=str(opens))
    env.pop("PYTEST_ADDOPTS", None)
    command = [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q",
               f"--junitxml={junit}", "--basetemp", str(tmp_path / f"{name}-tmp"), *TESTS]
    if ours:
        # The plugin and the very package this process imports, wherever the run stands.
        package = pathlib.Path(ruduzu.__file__).resolve().parents[1]
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(HERE), str(package),
                                                          env.get("PYTHONPATH")]))
        command[3:3] = ["-p", "ruduzu_for_eps"]
    run = subprocess.run(command, cwd=SOURCE, env=env, capture_output=True, text=True,
                         timeout=900)
    assert junit.exists(), f"pytest ({name}) gave no results:\n{run.stdout}\n{run.stderr}"
    outcomes = {}
    for case in ElementTree.parse(junit).iter("testcase"):
        verdict = [child.tag for child in case if child.tag in ("failure", "error", "skipped")]
        outcomes[case.get("name")] = verdict[0] if verdict else "passed"
    return outcomes, json.loads(opens.read_text()) if ours else {}, run.stdout


def _function(test):
    return test.split("[")[0]


def test_pillows_eps_tests_pass_with_ours_in_place(tmp_path):
    if not (SOURCE / TESTS[0]).is_file():
        message = (f"no {TESTS[0]} under {SOURCE} (RUDUZU_PILLOW_SOURCE): "
                   f"scripts/fetch-pillow-source.sh fetches it")
        if os.environ.get("RUDUZU_REQUIRE_PILLOW_SOURCE") == "1":
            pytest.fail(message)
        pytest.skip(message)
    theirs, _, _ = _run(tmp_path, "pillows", ours=False)
    ours, opens, output = _run(tmp_path, "ours", ours=True)
    assert set(ours) == set(theirs), f"the two runs collected different tests:\n{output}"
    assert theirs, "Pillow's EPS tests collected nothing"
    assert set(NOT_OURS) <= {_function(t) for t in theirs}, "NOT_OURS names an absent test"
    passed = {t for t in theirs if theirs[t] == "passed"}
    applied = {t for t in passed if _function(t) not in NOT_OURS}
    # The listed tests never reach our plugin; every other one opens a file through it.
    assert not {t for t in passed - applied if opens.get(t)}, f"listed, yet ours: {opens}"
    assert not {t for t in applied if not opens.get(t)}, f"tests that missed ours: {opens}"
    lost = sorted(t for t in applied if ours[t] != "passed")
    print(f"passed with Pillow's plugin: {sum(v == 'passed' for v in theirs.values())} of "
          f"{len(theirs)}; with ours: {sum(v == 'passed' for v in ours.values())} of "
          f"{len(ours)} ({len(NOT_OURS)} tests exercise only Pillow's code)")
    assert not lost, f"passed with Pillow's plugin, not with ours: {lost}\n{output}"
