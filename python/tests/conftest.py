"""Fixtures: small archives built byte by byte, and the library the build just made.

Run by ctest with PODKIT_LIBRARY set to the freshly built shared library and PYTHONPATH to the
package's source; sounds go to SDL's dummy driver, so no audio device is needed."""

from __future__ import annotations

import os
import pickle
import pwd
import struct
from pathlib import Path
from typing import Callable, Optional, Sequence, TypeVar

import pytest

os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

T = TypeVar("T")

HEADER_SIZE = 84
DIRENTRY_SIZE = 40


def build_archive(entries: Sequence[tuple[bytes, bytes]], comment: bytes = b"") -> bytes:
    """An archive as the format lays it out: header, directory, then the data in order."""
    data_at = HEADER_SIZE + DIRENTRY_SIZE * len(entries)
    head = struct.pack("<i", len(entries)) + comment.ljust(HEADER_SIZE - 4, b"\0")
    directory = b""
    for name, data in entries:
        directory += name.ljust(32, b"\0") + struct.pack("<ii", len(data), data_at)
        data_at += len(data)
    return head + directory + b"".join(data for _, data in entries)


def gradient_palette() -> bytes:
    """Colour i is (i, 255 - i, i // 2): every colour differs, so pictures round-trip."""
    return b"".join(bytes((i, 255 - i, i // 2)) for i in range(256))


def picture_64() -> bytes:
    """A 64 x 64 raw picture whose rows differ: pixel (x, y) is (x + 3 * y) % 256."""
    return bytes((x + 3 * y) % 256 for y in range(64) for x in range(64))


def tiny_wave() -> bytes:
    """A WAVE file of 100 ms of silence, 8-bit mono at 8000 Hz."""
    samples = b"\x80" * 800
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


DEMO_ENTRIES = [
    (b"ART\\PALETTE.PAL", gradient_palette()),
    (b"ART\\BRICK.RAW", picture_64()),
    (b"TEXT\\README.TXT", b"first line\r\nsecond line\r\n"),
    (b"SOUND\\CHIME.WAV", tiny_wave()),
    (b"EMPTY.DAT", b""),
]


@pytest.fixture
def make_archive(tmp_path: Path) -> Callable[..., Path]:
    def make(entries: Sequence[tuple[bytes, bytes]] = DEMO_ENTRIES, comment: bytes = b"test",
             name: str = "test.pod") -> Path:
        path = tmp_path / name
        path.write_bytes(build_archive(entries, comment))
        return path

    return make


@pytest.fixture
def archive_path(make_archive: Callable[..., Path]) -> Path:
    return make_archive()


def as_user(folder: Path, body: Callable[[], T]) -> T:
    """Runs body in a child process as a user whom file permissions hold back, and returns what
    it returned. The tests run as root, whom permission bits do not stop: as root the child
    makes everything in the folder nobody's and becomes nobody; as any other user it runs as it
    is. Its working folder is the folder, and the body names its files relative to it (the
    folders above may be closed to nobody). What the body raises fails the test."""
    if not hasattr(os, "fork"):
        pytest.skip("no child processes to hold back by file permissions on this system")
    reading, writing = os.pipe()
    pid = os.fork()
    if pid == 0:
        status = 0
        try:
            os.close(reading)
            os.chdir(folder)
            held_back: Optional[str] = None  # why the child cannot be held back
            if os.geteuid() == 0:
                try:
                    user = pwd.getpwnam("nobody")
                    uid, gid = user.pw_uid, user.pw_gid
                except KeyError:
                    uid = gid = 65534
                try:
                    for below, folders, files in os.walk("."):
                        for name in [below] + [os.path.join(below, n) for n in folders + files]:
                            os.lchown(name, uid, gid)
                    os.setgroups([])
                    os.setgid(gid)
                    os.setuid(uid)
                except OSError as error:
                    held_back = f"root here cannot become nobody ({error})"
            said: object
            if held_back is not None:
                said = ("skipped", held_back)
            else:
                try:
                    said = ("returned", body())
                except BaseException as error:  # told to the parent
                    said = ("raised", f"{type(error).__name__}: {error}")
            with os.fdopen(writing, "wb") as out:
                pickle.dump(said, out)
        except BaseException:
            status = 1
        os._exit(status)
    os.close(writing)
    with os.fdopen(reading, "rb") as said_in:
        said_bytes = said_in.read()
    _, status = os.waitpid(pid, 0)
    if status != 0 or not said_bytes:
        pytest.fail(f"the child held back by file permissions ended with status {status}")
    kind, value = pickle.loads(said_bytes)
    if kind == "skipped":
        pytest.skip(value)
    if kind == "raised":
        pytest.fail(f"the body raised {value}")
    return value  # type: ignore[no-any-return]
