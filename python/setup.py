"""pip install ./python (or --no-build-isolation with Debian's python3-setuptools and
python3-wheel): builds the binding and the libraries it needs with CMake and puts them inside
the package (ruduzu/_libs), so the installed package needs nothing else from this tree. Needs cmake, ninja, g++, pybind11-dev and the libraries'
development packages (scripts/setup.sh build)."""

import os
import pathlib
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # The package root of the build: ruduzu/ goes under it.
        root = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent.parent
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = str(os.cpu_count() or 2)
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DRUDUZU_BUILD_TESTS=OFF",
                        "-DRUDUZU_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DCMAKE_INSTALL_LIBDIR=ruduzu/_libs", "-DRUDUZU_INSTALL_PYTHONDIR=."],
                       check=True)
        # The binding and what it loads at run time: the kernel and the EPS module come with
        # libruduzu, the siblings are named.
        targets = ["ruduzu_python_shipped", "Ruzivo", "Vuzari", "Ravodu"]
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", *targets],
                       check=True)
        for component in ("library", "python"):
            subprocess.run(["cmake", "--install", str(build), "--prefix", str(root), "--strip",
                            "--component", component], check=True)
        single_files(root / "ruduzu" / "_libs")


def single_files(folder):
    """A wheel stores a symbolic link as a second copy of its target: each versioned shared
    object goes under the name its users load (libruduzu.so.1), once."""
    for link in sorted(folder.iterdir()):
        target = link.resolve()
        if link.is_symlink() and target.parent == folder.resolve() and target.exists():
            link.unlink()
            target.rename(link)


# The name, version, dependencies and packages: pyproject.toml.
setup(
    ext_modules=[CMakeExtension("ruduzu._ruduzu")],
    cmdclass={"build_ext": CMakeBuild},
)
