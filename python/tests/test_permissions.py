"""The package on archives and folders the user may not read or write, met as a user: the
library's refusals arrive as PodError with its code, and nothing changes."""

from __future__ import annotations

import os
from pathlib import Path
from typing import Callable, Union

import podkit
from conftest import as_user

Outcome = Union[str, int]


def outcome(call: Callable[[], object]) -> Outcome:
    """'done', or the code of the PodError the call raised."""
    try:
        call()
    except podkit.PodError as error:
        assert str(error).startswith("test.pod"), str(error)  # names the archive
        return error.code
    return "done"


def test_an_archive_that_cannot_be_read_is_not_opened(archive_path: Path) -> None:
    archive_path.chmod(0)
    assert as_user(archive_path.parent, lambda: outcome(lambda: podkit.Archive("test.pod"))) == -2


def test_a_read_only_archive_is_read_but_every_change_is_refused(
    archive_path: Path, tmp_path: Path
) -> None:
    with podkit.Archive(archive_path) as pod:
        pod.replace("TEXT\\README.TXT", b"replaced once")
    os.utime(archive_path, (1_000_000_000, 1_000_000_000))
    before = archive_path.read_bytes()
    archive_path.chmod(0o444)
    (tmp_path / "shut").mkdir(mode=0o555)

    def body() -> list[Outcome]:
        with podkit.Archive("test.pod") as pod:
            return [
                len(pod.read("TEXT\\README.TXT")),
                outcome(lambda: pod.replace("TEXT\\README.TXT", b"new")),
                outcome(lambda: pod.restore("TEXT\\README.TXT")),
                outcome(lambda: pod.extract("TEXT\\README.TXT", "shut/readme.txt")),
            ]

    assert as_user(tmp_path, body) == [13, -23, -23, -2]
    assert archive_path.read_bytes() == before
    assert os.stat(archive_path).st_mtime == 1_000_000_000
    assert not list((tmp_path / "shut").iterdir())
