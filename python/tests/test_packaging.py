"""The package installs offline with pip and the README's worked script runs as printed."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

PACKAGE_SOURCE = Path(__file__).resolve().parents[1]


def test_pip_installs_the_package_offline(tmp_path: Path, archive_path: Path) -> None:
    # From a copy: setuptools builds in the source folder and would leave build files there.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE, source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    target = tmp_path / "site"
    subprocess.run(
        [sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-deps",
         "--no-build-isolation", "--target", str(target), str(source)],
        check=True, capture_output=True,
    )
    assert (target / "podkit" / "py.typed").exists()
    environment = dict(os.environ, PYTHONPATH=str(target))
    script = "import podkit, sys; print(podkit.__file__, len(podkit.Archive(sys.argv[1])))"
    shown = subprocess.run([sys.executable, "-B", "-c", script, str(archive_path)],
                           check=True, capture_output=True, text=True, env=environment).stdout
    assert shown.split() == [str(target / "podkit" / "__init__.py"), "5"]


def test_readme_script_runs_on_the_demo_archive(tmp_path: Path) -> None:
    cli = os.environ.get("PODKIT_CLI")
    if not cli:
        pytest.skip("PODKIT_CLI names no podkit program to write the demo archive")
    subprocess.run([cli, "demo", str(tmp_path / "demo.pod")], check=True, capture_output=True)
    readme = (PACKAGE_SOURCE / "README.md").read_text()
    script = re.search(r"```python\n(.*?)```", readme, re.S)
    assert script, "README.md has no python block"
    (tmp_path / "script.py").write_text(script.group(1))
    before = (tmp_path / "demo.pod").read_bytes()
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE_SOURCE))
    subprocess.run([sys.executable, "-B", "script.py"], cwd=tmp_path, check=True, env=environment)
    pngs = sorted(p.name for p in (tmp_path / "png").iterdir())
    assert "ART_SKY.png" in pngs and len(pngs) == 7, pngs
    for png in (tmp_path / "png").iterdir():
        assert png.read_bytes().startswith(b"\x89PNG\r\n\x1a\n"), png
    assert (tmp_path / "demo.pod").read_bytes() == before  # replaced, then restored
