"""Fixtures: small archives built byte by byte, and the library the build just made.

Run by ctest with PODKIT_LIBRARY set to the freshly built shared library and PYTHONPATH to the
package's source; sounds go to SDL's dummy driver, so no audio device is needed."""

from __future__ import annotations

import os
import struct
from pathlib import Path
from typing import Callable, Sequence

import pytest

os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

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
