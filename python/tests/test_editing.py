from __future__ import annotations

import os
import struct
from pathlib import Path
from typing import Callable

import pytest

import podkit
from conftest import DEMO_ENTRIES


def test_replace_history_and_restore_step_back_to_the_original_bytes(
    archive_path: Path, tmp_path: Path
) -> None:
    original = archive_path.read_bytes()
    os.utime(archive_path, (1_000_000_000, 1_000_000_000))
    source = tmp_path / "new.txt"
    source.write_bytes(b"from a file\r\n")
    with podkit.Archive(archive_path) as pod:
        first = pod.entry("TEXT\\README.TXT")
        assert pod.history(first) == []
        pod.replace(first, b"from memory")
        after_one = pod.entry(first.index)
        os.utime(archive_path, (1_000_000_100, 1_000_000_100))
        pod.replace(first.index, source)
        assert pod.read(first) == b"from a file\r\n"
        assert pod.history("text/readme.txt") == [
            podkit.Replacement(after_one.offset, after_one.size, 1_000_000_100),
            podkit.Replacement(first.offset, first.size, 1_000_000_000),
        ]
        assert pod.restore(first) is True
        assert pod.read(first) == b"from memory"
        assert os.stat(archive_path).st_mtime == 1_000_000_100
        assert pod.restore(first) is True
        assert pod.restore(first) is False  # back at its first data
        assert pod.entry(first.index) == first
        assert pod.history(first) == []
    assert archive_path.read_bytes() == original
    assert os.stat(archive_path).st_mtime == 1_000_000_000


def test_history_survives_reopening_and_stays_per_entry(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        pod.replace(2, b"text one")
        pod.replace(0, bytes(768))
        pod.replace(2, b"text two")
    with podkit.Archive(archive_path) as pod:
        assert [r.size for r in pod.history(2)] == [8, len(DEMO_ENTRIES[2][1])]
        assert len(pod.history(0)) == 1
        assert pod.history(1) == []


@pytest.mark.parametrize("empty_from_file", [False, True])
def test_an_entry_can_be_emptied_and_restored(
    archive_path: Path, tmp_path: Path, empty_from_file: bool
) -> None:
    empty = tmp_path / "empty"
    empty.write_bytes(b"")
    with podkit.Archive(archive_path) as pod:
        pod.replace("TEXT\\README.TXT", empty if empty_from_file else b"")
        assert pod.entry(2).size == 0
        assert pod.read(2) == b""
        assert pod.restore(2) is True
        assert pod.read(2) == DEMO_ENTRIES[2][1]


@pytest.mark.parametrize("as_str", [False, True])
def test_replace_from_a_missing_file_names_it_and_changes_nothing(
    archive_path: Path, tmp_path: Path, as_str: bool
) -> None:
    original = archive_path.read_bytes()
    missing = tmp_path / "missing"
    with podkit.Archive(archive_path) as pod:
        # A str is a path, never the data: one that names no file is a missing file.
        with pytest.raises(FileNotFoundError) as caught:
            pod.replace(2, str(missing) if as_str else missing)
        assert caught.value.filename == str(missing)
        assert isinstance(caught.value, podkit.PodError) and caught.value.code == -2
        assert "missing" in str(caught.value)
        with pytest.raises(TypeError):
            pod.replace(2, 42)  # type: ignore[arg-type]
    assert archive_path.read_bytes() == original


def test_restore_refuses_another_entrys_record(make_archive: Callable[..., Path]) -> None:
    # A record of entry 1 in front of entry 0's data: restore must not take it.
    record = struct.pack("<iiiihh", podkit.BACKUP_MAGIC, 0, 84, 4, 1, podkit.BACKUP_TAG)
    data_at = 84 + 40 * 2
    raw = struct.pack("<i", 2) + bytes(80)
    raw += b"A".ljust(32, b"\0") + struct.pack("<ii", 4, data_at + 20)
    raw += b"B".ljust(32, b"\0") + struct.pack("<ii", 4, data_at + 24)
    raw += record + b"aaaa" + b"bbbb"
    path = make_archive()
    path.write_bytes(raw)
    with podkit.Archive(path) as pod:
        assert pod.history("A") == []
        with pytest.raises(podkit.PodError) as caught:
            pod.restore("A")
        assert caught.value.code == -22
        assert pod.read("A") == b"aaaa"


def test_a_change_by_another_program_is_refused_until_reopened(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        raw = bytearray(archive_path.read_bytes())
        raw[4] ^= 0xFF  # another program rewrites the comment
        archive_path.write_bytes(bytes(raw))
        with pytest.raises(podkit.PodError) as caught:
            pod.replace(2, b"mine")
        assert caught.value.code == -24
        assert "load it again" in caught.value.text
    changed = archive_path.read_bytes()
    assert changed == bytes(raw)  # nothing was written
    with podkit.Archive(archive_path) as pod:
        pod.replace(2, b"mine")
        assert pod.read(2) == b"mine"


def test_replace_takes_every_bytes_like_and_restore_all_undoes_everything(
    archive_path: Path,
) -> None:
    original = archive_path.read_bytes()
    big = bytearray(b"0123456789" * 10)
    with podkit.Archive(archive_path) as pod:
        pod.replace(2, bytearray(b"from a bytearray"))
        assert pod.read(2) == b"from a bytearray"
        pod.replace(2, memoryview(big)[10:30:2])  # not contiguous: taken as its bytes
        assert pod.read(2) == bytes(big[10:30:2])
        pod.replace(2, memoryview(b"read-only view"))
        pod.replace(1, memoryview(bytearray(b"\x01\x02\x03\x04")).cast("I"))
        assert pod.read(1) == b"\x01\x02\x03\x04"
        steps = pod.history(2)
        # Newest first: each step brings back what the entry held before it.
        assert [s.size for s in steps] == [10, len(b"from a bytearray"), len(DEMO_ENTRIES[2][1])]
        assert [e.index for e in pod.restore_all()] == [1, 2]
        assert pod.restore_all() == []
    assert archive_path.read_bytes() == original
