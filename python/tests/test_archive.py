from __future__ import annotations

import os
import struct
import subprocess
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
        for key in (1, -4, "@1", "1", "ART\\BRICK.RAW", "art/brick.raw", "Art\\Brick.Raw",
                    "brick.raw", brick):
            assert pod.entry(key) == brick, key
            assert pod[key] == brick, key
        assert len(pod) == len(DEMO_ENTRIES)
        assert list(pod) == pod.entries


@pytest.mark.parametrize("key", [5, -6, "@5", "ART\\NOPE.RAW", "NOPE.RAW", "ART",
                                 podkit.Entry(1, "OTHER.RAW", 0, 0)])
def test_unknown_entries_raise_one_error(archive_path: Path, key: object) -> None:
    with podkit.Archive(archive_path) as pod:
        with pytest.raises(podkit.PodError) as caught:
            pod.entry(key)  # type: ignore[arg-type]
        assert caught.value.code == -10
        assert isinstance(caught.value, KeyError) and isinstance(caught.value, IndexError)


def test_many_archives_open_at_once(make_archive: Callable[..., Path], tmp_path: Path) -> None:
    first, second = make_archive(name="a.pod"), make_archive(name="b.pod")
    with podkit.Archive(first) as one, podkit.Archive(second) as two:
        one.replace("TEXT\\README.TXT", b"one")
        two.replace("TEXT\\README.TXT", b"two")
        assert one.read("TEXT\\README.TXT") == b"one"
        assert two.read(2) == b"two"
        one.extract(1, tmp_path / "brick.raw")  # an export on one, after a change on two
        assert (tmp_path / "brick.raw").read_bytes() == DEMO_ENTRIES[1][1]
        assert one.restore(2) and two.history(2)[0].size == len(DEMO_ENTRIES[2][1])
    with pytest.raises(podkit.PodError) as caught:
        one.entries
    assert caught.value.code == -4


def test_a_change_by_another_program_is_never_read_as_the_old_entry(
    make_archive: Callable[..., Path], tmp_path: Path
) -> None:
    path = make_archive()
    tool = os.environ.get("PODKIT_CLI")
    if not tool:
        pytest.skip("PODKIT_CLI names no podkit tool")
    (tmp_path / "long.txt").write_bytes(b"z" * 5000)
    with podkit.Archive(path) as pod:
        assert pod.read(3) == DEMO_ENTRIES[3][1]
        subprocess.run([tool, "replace", str(path), "@0", str(tmp_path / "long.txt")], check=True)
        subprocess.run([tool, "rebuild", str(path), "--in-place", "--force"], check=True)
        # Every entry moved: by index the change is told, by name it is followed.
        with pytest.raises(podkit.ArchiveChanged) as caught:
            pod.read(3)
        assert caught.value.code == -24
        assert pod.read("SOUND\\CHIME.WAV") == DEMO_ENTRIES[3][1]
        assert pod.read(0) == b"z" * 5000
        with pytest.raises(podkit.ArchiveChanged):
            subprocess.run([tool, "replace", str(path), "@2", str(tmp_path / "long.txt")],
                           check=True)
            pod.replace(2, b"never written")
        pod.reload()
        assert pod.read(2) == b"z" * 5000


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


def test_exports_after_a_change_by_another_program_never_use_the_old_directory(
    make_archive: Callable[..., Path], tmp_path: Path
) -> None:
    path = make_archive()
    tool = os.environ.get("PODKIT_CLI")
    if not tool:
        pytest.skip("PODKIT_CLI names no podkit tool")
    (tmp_path / "long.txt").write_bytes(b"z" * 5000)
    with podkit.Archive(path) as pod:
        pod.extract(2, tmp_path / "first.txt")  # the library's directory is this archive's now
        subprocess.run([tool, "replace", str(path), "@0", str(tmp_path / "long.txt")], check=True)
        subprocess.run([tool, "rebuild", str(path), "--in-place", "--force"], check=True)
        with pytest.raises(podkit.ArchiveChanged):
            pod.extract(2, tmp_path / "second.txt")
        assert not (tmp_path / "second.txt").exists()
        pod.reload()
        pod.extract(2, tmp_path / "third.txt")
        assert (tmp_path / "third.txt").read_bytes() == DEMO_ENTRIES[2][1]
