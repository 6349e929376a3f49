from __future__ import annotations

import struct
from pathlib import Path
from typing import Callable

import pytest

import podkit
from conftest import DEMO_ENTRIES, HEADER_SIZE, DIRENTRY_SIZE, build_archive


def test_directory_comment_and_lookups(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        assert pod.comment == "test"
        assert [e.name for e in pod.entries] == [n.decode() for n, _ in DEMO_ENTRIES]
        first = HEADER_SIZE + DIRENTRY_SIZE * len(DEMO_ENTRIES)
        assert pod.entries[0] == podkit.Entry(0, "ART\\PALETTE.PAL", first, 768)
        brick = pod.entries[1]
        # Every way of naming an entry finds the same one.
        for key in (1, -4, "ART\\BRICK.RAW", "art/brick.raw", "Art\\Brick.Raw", brick):
            assert pod.entry(key) == brick, key
            assert pod[key] == brick, key
        assert len(pod) == len(DEMO_ENTRIES)
        assert list(pod) == pod.entries


@pytest.mark.parametrize("key", [5, -6, "ART\\NOPE.RAW", "BRICK.RAW",
                                 podkit.Entry(1, "OTHER.RAW", 0, 0)])
def test_unknown_entries_raise_one_error(archive_path: Path, key: object) -> None:
    with podkit.Archive(archive_path) as pod:
        with pytest.raises(podkit.PodError) as caught:
            pod.entry(key)  # type: ignore[arg-type]
        assert caught.value.code == -10
        assert isinstance(caught.value, KeyError) and isinstance(caught.value, IndexError)


def test_one_archive_at_a_time(make_archive: Callable[..., Path]) -> None:
    first, second = make_archive(name="a.pod"), make_archive(name="b.pod")
    with podkit.Archive(first):
        with pytest.raises(podkit.PodError) as caught:
            podkit.Archive(second)
        assert caught.value.code == -4
        assert "wrong state" in caught.value.text
    with podkit.Archive(second) as pod:  # the first one's directory was freed
        assert len(pod) == len(DEMO_ENTRIES)
    with pytest.raises(podkit.PodError) as caught:
        pod.entries
    assert caught.value.code == -4


def test_archive_dropped_without_close_frees_the_directory(archive_path: Path) -> None:
    podkit.Archive(archive_path)
    with podkit.Archive(archive_path) as pod:
        assert pod.entry(0).size == 768


@pytest.mark.parametrize(
    "content, code",
    [
        (None, -2),  # no such file
        (b"short", -21),  # shorter than the header
        (struct.pack("<i", -1) + bytes(80), -22),  # a negative entry count
    ],
)
def test_open_failures_carry_the_library_code_and_text(
    tmp_path: Path, content: "bytes | None", code: int
) -> None:
    path = tmp_path / "broken.pod"
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(podkit.PodError) as caught:
        podkit.Archive(path)
    assert caught.value.code == code
    assert caught.value.text and caught.value.text != "unknown result"
    assert str(path) in str(caught.value) and f"({code})" in str(caught.value)
    good = tmp_path / "good.pod"
    good.write_bytes(build_archive(DEMO_ENTRIES))
    with podkit.Archive(good):  # nothing stayed loaded
        pass


def test_paths_the_library_would_cut_are_refused(archive_path: Path, tmp_path: Path) -> None:
    with pytest.raises(ValueError):
        podkit.Archive("x" * 300)
    with podkit.Archive(archive_path) as pod:
        with pytest.raises(ValueError):
            pod.extract(1, tmp_path / ("y" * 300))
        with pytest.raises(ValueError):
            pod.replace(1, "bad\0path")


def test_read_and_extract(archive_path: Path, tmp_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        for index, (_, data) in enumerate(DEMO_ENTRIES):
            assert pod.read(index) == data
        target = tmp_path / "out" / "deeper" / "README.TXT"
        pod.extract("text/readme.txt", target)
        assert target.read_bytes() == DEMO_ENTRIES[2][1]
        target.write_bytes(b"x" * 1000)  # a longer file is cut to the entry
        pod.extract(2, target)
        assert target.read_bytes() == DEMO_ENTRIES[2][1]
        pod.extract("EMPTY.DAT", tmp_path / "empty")
        assert (tmp_path / "empty").read_bytes() == b""


def test_read_of_an_entry_past_the_archive_end(make_archive: Callable[..., Path]) -> None:
    path = make_archive()
    path.write_bytes(path.read_bytes()[:-10])  # the WAVE's data were last but for EMPTY.DAT
    with podkit.Archive(path) as pod:
        with pytest.raises(podkit.PodError) as caught:
            pod.read("SOUND\\CHIME.WAV")
        assert caught.value.code == -21
