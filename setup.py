"""The build of pyproject.toml: the package vivozuzar from the library's own CMake build.

build_ext configures a build tree of its own under setuptools' build_temp (kept, so that a
second build is incremental) with VZ_PYTHON_WHEEL, builds the module and the library, and
installs the component PythonWheel, stripped, into the folder the wheel is made from: the
package folder with its Python files, stubs, the module and libVIVozuZar.so.1, which the module
finds through its run path $ORIGIN. The install refuses the development key as cmake --install
does, unless VZ_ALLOW_DEVELOPMENT_KEY=1 is in the environment."""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def library_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(VIVozuZar VERSION ([0-9.]+)", text).group(1)


def key_settings():
    """The library key as the environment names it, for cmake."""
    return [f"-D{name}={os.environ[name]}" for name in ("VZ_LIBRARY_KEY_FILE", "VZ_LIBRARY_KEY")
            if os.environ.get(name)]


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The package folder's parent: where setuptools expects vivozuzar/_vivozuzar.*.so.
        into = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parents[1]
        configure = ["cmake", "-S", str(ROOT), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVZ_BUILD_TESTS=OFF",
                     "-DVZ_BUILD_PYTHON=ON", "-DVZ_PYTHON_WHEEL=ON",
                     f"-DPython_EXECUTABLE={sys.executable}", *key_settings(),
                     *shlex.split(os.environ.get("CMAKE_ARGS", ""))]
        if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        compile_ = ["cmake", "--build", str(build), "--target", "vivozuzar"]
        if self.parallel:
            compile_ += ["-j", str(self.parallel)]
        install = ["cmake", "--install", str(build), "--component", "PythonWheel", "--strip",
                   "--prefix", str(into)]
        for command in (configure, compile_, install):
            subprocess.run(command, check=True)


setup(
    version=library_version(),
    # Nothing for setuptools to find in the tree: CMake installs the whole package.
    packages=[],
    py_modules=[],
    ext_modules=[Extension("vivozuzar._vivozuzar", sources=[])],
    cmdclass={"build_ext": BuildWithCMake},
    options={"egg_info": {"egg_base": "build"}},
)
