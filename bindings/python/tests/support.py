# SPDX-License-Identifier: MIT
"""What the test modules share: a child interpreter with a chosen
environment, and whether this process runs under AddressSanitizer."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import qor_json

PACKAGE_DIR = Path(qor_json.__file__).resolve().parent


def run_python(code, cwd, **changes):
    """Runs `code` in a new interpreter from `cwd` (not from here: "python -c"
    imports from its working directory first). `changes` set environment
    variables, or remove them when None; the package stays importable."""
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR.parent))
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, cwd=cwd,
                          capture_output=True, text=True, timeout=120)


def under_address_sanitizer():
    """True when AddressSanitizer's runtime is loaded (the sanitizer build's
    run): it reserves the address space that limits rely on, and replaces
    the C heap."""
    try:
        return "libasan" in Path("/proc/self/maps").read_text()
    except OSError:
        return False
