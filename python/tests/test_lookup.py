"""Naming entries as the tool does, and the errors a script can catch by their Python kind."""

from __future__ import annotations

from pathlib import Path
from typing import Callable

import pytest

import podkit
from conftest import as_user

TWINS = [
    (b"A\\SKY.RAW", b"1"),
    (b"B\\SKY.RAW", b"2"),
    (b"B\\SUB\\DEEP.TXT", b"3"),
    (b"TOP.TXT", b"4"),
    (b"12", b"named like an index"),
]


def test_bare_names_patterns_and_membership(make_archive: Callable[..., Path]) -> None:
    with podkit.Archive(make_archive(TWINS)) as pod:
        assert pod["deep.txt"].index == 2 and pod["top.txt"].index == 3
        # A bare name two entries share names neither; the message names the candidates.
        with pytest.raises(podkit.NoSuchEntry) as caught:
            pod.entry("sky.raw")
        assert "A\\SKY.RAW" in str(caught.value) and "B\\SKY.RAW" in str(caught.value)
        assert "sky.raw" not in pod and "b/sky.raw" in pod and "B\\SUB\\DEEP.TXT" in pod
        assert 4 in pod and 5 not in pod and -5 in pod and pod.entries[0] in pod
        # "12" is an index first, as the tool takes it; past the last one it is the name.
        assert pod["12"].index == 4 and pod["@1"].index == 1
        with pytest.raises(TypeError):
            1.0 in pod  # type: ignore[operator]
        for pattern, expected in [
            ("*\\SKY.RAW", [0, 1]),
            ("b/*", [1]),  # '*' stays within a folder
            ("B\\**", [1, 2]),  # '**' crosses them
            ("[AB]\\S?Y.RAW", [0, 1]),
            ("*.TXT", [3]),
            ("**.TXT", [2, 3]),
            ("top.txt", [3]),
            ("*.NONE", []),
        ]:
            assert [e.index for e in pod.find(pattern)] == expected, pattern
        assert pod.find("**") == pod.entries
        with pytest.raises(TypeError):
            pod.find(3)  # type: ignore[arg-type]


@pytest.mark.parametrize("key", [1.5, None, b"ART\\BRICK.RAW", True, ["x"]])
def test_keys_of_other_types_are_type_errors(archive_path: Path, key: object) -> None:
    with podkit.Archive(archive_path) as pod:
        with pytest.raises(TypeError):
            pod.entry(key)  # type: ignore[arg-type]
        with pytest.raises(TypeError):
            pod.read(key)  # type: ignore[arg-type]


def test_missing_and_unreadable_archives_raise_os_errors(tmp_path: Path) -> None:
    missing = tmp_path / "missing.pod"
    with pytest.raises(FileNotFoundError) as caught:
        podkit.Archive(missing)
    assert caught.value.filename == str(missing)
    assert isinstance(caught.value, podkit.PodError) and caught.value.code == -2
    with pytest.raises(TypeError):
        podkit.Archive(b"x.pod")  # type: ignore[arg-type]


def test_an_unreadable_archive_is_a_permission_error(archive_path: Path) -> None:
    archive_path.chmod(0o000)

    def body() -> tuple[str, object, int]:
        try:
            podkit.Archive(archive_path.name)
        except PermissionError as error:
            return type(error).__name__, error.filename, getattr(error, "code", 0)
        return "opened", None, 0

    assert as_user(archive_path.parent, body) == ("ArchiveNotReadable", archive_path.name, -2)


@pytest.mark.parametrize("content", [b"", b"short", b"\xff\xff\xff\xff" + b"\0" * 80])
def test_a_file_that_is_no_archive_says_so(tmp_path: Path, content: bytes) -> None:
    path = tmp_path / "not.pod"
    path.write_bytes(content)
    with pytest.raises(podkit.NotAnArchive) as caught:
        podkit.Archive(path)
    assert "not a POD archive" in str(caught.value)


def test_names_in_messages_are_escaped(make_archive: Callable[..., Path], tmp_path: Path) -> None:
    hostile = b"EVIL\x1b[2J\nNAME.TXT"
    path = make_archive([(hostile, b"x"), (b"TOP.TXT", b"y")])
    with podkit.Archive(path) as pod:
        stored = pod.entries[0]
        with pytest.raises(FileNotFoundError) as missing:
            pod.replace(stored, str(tmp_path / "gone\x1b.bin"))
        for message in (str(missing.value),):
            assert "\x1b" not in message and "\n" not in message
            assert "\\x1b" in message
        with pytest.raises(podkit.NoSuchEntry) as unknown:
            pod.entry("NO\x1bSUCH\n")
        assert "\x1b" not in str(unknown.value) and "\n" not in str(unknown.value)
        with pytest.raises(podkit.NoSuchEntry) as stale:
            pod.entry(podkit.Entry(0, "OTHER\x07", 0, 0))
        assert "\x07" not in str(stale.value)
    assert podkit.printable("a\x1bb\xff".encode("latin-1")) == "a\\x1bb\\xff"

