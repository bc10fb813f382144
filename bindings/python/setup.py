# SPDX-License-Identifier: MIT
"""Builds the qor_json package's extension from the engine's own sources.

The sources are the ones CMake compiles, read from cmake/library_sources.txt
and cmake/api_sources.txt in the project this directory belongs to, so the
two builds cannot drift apart; the version is the project's. The flags are the engine's: C++20, no
exceptions, no RTTI, hidden symbols. The kernels for each instruction set
are picked at run time inside the sources, so no -m flags are given.
"""

import re
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
PROJECT = HERE.parent.parent
SOURCE_LIST = PROJECT / "cmake" / "library_sources.txt"
API_SOURCE_LIST = PROJECT / "cmake" / "api_sources.txt"

if not SOURCE_LIST.is_file():
    raise SystemExit(
        f"{SOURCE_LIST} not found: the package builds from a checkout of the qor_json "
        "project (pip install ./bindings/python), not from a copy of this directory alone"
    )


def library_sources():
    """The engine's sources and the C API's, as absolute paths: relative ones
    outside this directory would put their objects outside the build
    directory."""
    lines = SOURCE_LIST.read_text().splitlines() + API_SOURCE_LIST.read_text().splitlines()
    return [str(PROJECT / line.strip()) for line in lines if line.strip() and not line.startswith("#")]


def headers(sources):
    """Every header beside the sources, and the public one: a change to any
    of them rebuilds the extension."""
    directories = {Path(source).parent for source in sources} | {HERE / "src", PROJECT / "include"}
    return sorted(str(header) for directory in directories for header in directory.glob("*.h"))


def project_version():
    """The release, from the public header, where the build reads it too."""
    header = (PROJECT / "include" / "qor_json.h").read_text()
    found = re.search(r'#define QOR_JSON_VERSION_STRING "([0-9.]+)"', header)
    if not found:
        raise SystemExit("the project's version was not found in include/qor_json.h")
    return found.group(1)


class build_with_engine(build_ext):
    """Adds the engine's sources when the extension is compiled. They lie
    outside this directory, which the package's metadata (its list of
    sources) may not name, so they are given to the compiler alone."""

    def build_extension(self, ext):
        ext.sources = ext.sources + library_sources()
        super().build_extension(ext)


extension = Extension(
    "qor_json._extension",
    sources=sorted(path.relative_to(HERE).as_posix() for path in (HERE / "src").glob("*.cpp")),
    include_dirs=[str(PROJECT / "include"), str(PROJECT)],
    define_macros=[("QOR_JSON_BUILDING", None), ("QORJ_BUILDING", None)],
    extra_compile_args=["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                        "-fvisibility-inlines-hidden", "-O3"],
    # Only the module's entry point is exported; the engine's qor_* functions
    # stay inside it.
    extra_link_args=[f"-Wl,--version-script={HERE / 'src' / 'extension.map'}"],
    depends=[str(SOURCE_LIST), str(API_SOURCE_LIST), str(HERE / "src" / "extension.map")]
    + headers(library_sources()),
    language="c++",
)

setup(
    version=project_version(),
    packages=["qor_json"],
    package_data={"qor_json": ["py.typed", "*.pyi"]},
    ext_modules=[extension],
    cmdclass={"build_ext": build_with_engine},
)
