"""Reading entries without needless copies: into the caller's buffers, as file objects, and to
files under the tool's safe names."""

from __future__ import annotations

import array
import io
import os
from pathlib import Path
from typing import Callable

import pytest

import podkit
from conftest import DEMO_ENTRIES

BIG = bytes(range(256)) * 40  # 10,240 bytes


def test_read_into_fills_the_callers_buffer(make_archive: Callable[..., Path]) -> None:
    with podkit.Archive(make_archive([(b"BIG.BIN", BIG), (b"NONE", b"")])) as pod:
        whole = bytearray(len(BIG) + 10)
        assert pod.read_into("big.bin", whole) == len(BIG)
        assert whole[: len(BIG)] == BIG and whole[len(BIG):] == bytes(10)
        part = memoryview(bytearray(100))
        assert pod.read_into(0, part[10:20], at=5000) == 10
        assert bytes(part[10:20]) == BIG[5000:5010] and bytes(part[:10]) == bytes(10)
        words = array.array("I", [0] * 4)
        assert pod.read_into(0, words) == 16 and words.tobytes() == BIG[:16]
        assert pod.read_into(0, bytearray(8), at=len(BIG)) == 0
        assert pod.read_into(1, bytearray(8)) == 0
        for buffer in (b"read-only", memoryview(b"read-only"), "text"):
            with pytest.raises(TypeError):
                pod.read_into(0, buffer)  # type: ignore[arg-type]
        with pytest.raises(ValueError):
            pod.read_into(0, bytearray(4), at=-1)


def test_an_entry_opened_as_a_file_reads_seeks_and_tells(make_archive: Callable[..., Path]) -> None:
    with podkit.Archive(make_archive([(b"A.TXT", b"a"), (b"BIG.BIN", BIG)])) as pod:
        with pod.open_entry("big.bin") as stream:
            assert isinstance(stream, io.RawIOBase) and stream.readable() and stream.seekable()
            assert stream.read(3) == BIG[:3] and stream.tell() == 3
            assert stream.seek(-6, io.SEEK_END) == len(BIG) - 6
            assert stream.read() == BIG[-6:] and stream.read(5) == b""
            stream.seek(1000)
            chunk = bytearray(24)
            assert stream.readinto(chunk) == 24 and chunk == BIG[1000:1024]
            stream.seek(10, io.SEEK_CUR)
            assert stream.read(2) == BIG[1034:1036]
            stream.seek(0)
            assert io.BufferedReader(stream).read() == BIG  # type: ignore[arg-type]
            with pytest.raises(ValueError):
                stream.seek(-1)
        with pytest.raises(ValueError):
            stream.read(1)  # closed


def test_extract_all_writes_safe_names_kept_apart(
    make_archive: Callable[..., Path], tmp_path: Path
) -> None:
    entries = [
        (b"..\\..\\ESCAPE.TXT", b"0"),
        (b"A", b"1"),
        (b"A\\B.TXT", b"2"),
        (b"C:\\DRIVE.TXT", b"3"),
        (b"\x01BELL.TXT", b"4"),
        (b"EMPTY.DAT", b""),
    ]
    out = tmp_path / "out" / "deep"
    with podkit.Archive(make_archive(entries)) as pod:
        written = pod.extract_all(out)
        assert [p.relative_to(out).as_posix() for p in written] == [
            "ESCAPE.TXT", "A~1", "A/B.TXT", "DRIVE.TXT", "_BELL.TXT", "EMPTY.DAT"]
        assert [p.read_bytes() for p in written] == [data for _, data in entries]
        assert not (tmp_path / "ESCAPE.TXT").exists()
        assert pod.extract_all(tmp_path / "txt", "*.TXT") == [tmp_path / "txt" / "_BELL.TXT"]
        with pytest.raises(podkit.NoSuchEntry):
            pod.extract_all(tmp_path / "none", "*.NONE")


@pytest.mark.skipif(not hasattr(os, "symlink"), reason="no links on this system")
def test_extract_all_writes_nothing_through_a_link(archive_path: Path, tmp_path: Path) -> None:
    out, elsewhere = tmp_path / "out", tmp_path / "elsewhere"
    out.mkdir()
    elsewhere.mkdir()
    (out / "ART").symlink_to(elsewhere)
    with podkit.Archive(archive_path) as pod:
        with pytest.raises(podkit.PodError):
            pod.extract_all(out, "ART\\**")
    assert list(elsewhere.iterdir()) == []


def test_reads_by_name_follow_the_new_directory(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod, podkit.Archive(archive_path) as other:
        other.replace("TEXT\\README.TXT", b"longer text than the first one had, by far")
        with pytest.raises(podkit.ArchiveChanged):
            pod.read(2)
        assert pod.read("text/readme.txt") == b"longer text than the first one had, by far"
        assert pod.read(1) == DEMO_ENTRIES[1][1]  # the new directory is this one's now
