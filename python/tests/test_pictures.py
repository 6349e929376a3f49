"""Pictures as the tool shows them: the palette by the tool's rule, the library's shapes, PNG
and BMP out, and import of PNG and BMP files of any depth."""

from __future__ import annotations

import struct
import zlib
from pathlib import Path
from typing import Callable

import pytest

import podkit
from podkit import _read_own_bmp
from conftest import gradient_palette

GREY = bytes(c for i in range(256) for c in (i, i, i))
SKY = bytes((x * 7 + y) % 256 for y in range(200) for x in range(320))  # 64,000 bytes


def reversed_palette() -> bytes:
    return b"".join(bytes((255 - i, i, 0)) for i in range(256))


RULE_ENTRIES = [
    (b"FIRST.PAL", GREY),
    (b"ART\\SKY.RAW", SKY),
    (b"ART\\SKY.ACT", gradient_palette()),
    (b"ART\\OTHER.PAL", reversed_palette()),
    (b"ART\\SEA.RAW", SKY[:8000]),
    (b"LONE\\ONE.PAL", reversed_palette()),
    (b"LONE\\ODD.RAW", SKY[:1000]),
]


def test_the_palette_comes_by_the_tools_rule(make_archive: Callable[..., Path]) -> None:
    with podkit.Archive(make_archive(RULE_ENTRIES)) as pod:
        sky = pod.picture("sky.raw")
        assert (sky.width, sky.height, sky.palette_name) == (320, 200, "ART\\SKY.ACT")
        assert sky.pixels == SKY and sky.palette == gradient_palette()
        # Two palettes in the folder, neither named after the picture: the archive's first.
        sea = pod.picture("sea.raw")
        assert (sea.width, sea.height, sea.palette_name) == (320, 25, "FIRST.PAL")
        odd = pod.picture("odd.raw")  # the only palette of its folder; a row left over
        assert (odd.width, odd.height, odd.palette_name) == (320, 3, "LONE\\ONE.PAL")
        assert odd.pixels == SKY[:960]
        given = pod.picture("sky.raw", palette="ART\\OTHER.PAL")
        assert given.palette_name == "ART\\OTHER.PAL" and given.palette == reversed_palette()
        assert pod.picture("sky.raw", palette=GREY).palette_name is None
        narrow = pod.picture("sky.raw", width=100)
        assert (narrow.width, narrow.height) == (100, 640) and narrow.pixels == SKY
        for width in (0, -3):
            with pytest.raises(ValueError):
                pod.picture("sky.raw", width=width)
        with pytest.raises(TypeError):
            pod.picture("sky.raw", width=3.0)  # type: ignore[arg-type]


def test_pictures_match_what_the_library_saves(
    make_archive: Callable[..., Path], tmp_path: Path
) -> None:
    with podkit.Archive(make_archive(RULE_ENTRIES)) as pod:
        for name in ("ART\\SKY.RAW", "ART\\SEA.RAW", "LONE\\ODD.RAW"):
            picture = pod.picture(name, palette="ART\\OTHER.PAL")
            pod.save_bmp(name, tmp_path / "library.bmp")
            assert _read_own_bmp((tmp_path / "library.bmp").read_bytes()) == podkit.Picture(
                picture.width, picture.height, picture.pixels, picture.palette), name
            picture.to_bmp(tmp_path / "own.bmp")
            assert (tmp_path / "own.bmp").read_bytes() == (tmp_path / "library.bmp").read_bytes()


def test_an_archive_without_a_palette_says_so(make_archive: Callable[..., Path]) -> None:
    with podkit.Archive(make_archive([(b"SKY.RAW", SKY)])) as pod:
        with pytest.raises(podkit.NoSuchEntry) as caught:
            pod.picture(0)
        assert "no palette entry" in str(caught.value)
        assert pod.picture(0, palette=GREY).height == 200


def read_png(path: Path) -> tuple[int, int, bytes, bytes]:
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, {}
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind = data[at + 4 : at + 8]
        body = data[at + 8 : at + 8 + length]
        assert struct.unpack_from(">I", data, at + 8 + length)[0] == zlib.crc32(kind + body)
        chunks[kind] = chunks.get(kind, b"") + body
        at += 12 + length
    width, height, depth, colour = struct.unpack_from(">IIBB", chunks[b"IHDR"])
    assert (depth, colour) == (8, 3)
    rows = zlib.decompress(chunks[b"IDAT"])
    pixels = b"".join(rows[r * (width + 1) + 1 : (r + 1) * (width + 1)] for r in range(height))
    return width, height, pixels, chunks[b"PLTE"]


def test_png_out_and_in_keeps_every_index(
    make_archive: Callable[..., Path], tmp_path: Path
) -> None:
    path = make_archive(RULE_ENTRIES)
    original = path.read_bytes()
    with podkit.Archive(path) as pod:
        sky = pod.picture("sky.raw")
        sky.to_png(tmp_path / "sky.png")
        assert read_png(tmp_path / "sky.png") == (320, 200, SKY, gradient_palette())
        mirrored = podkit.Picture(320, 200, SKY[::-1], sky.palette)
        mirrored.to_png(tmp_path / "mirrored.png")
        assert pod.import_picture("sky.raw", tmp_path / "mirrored.png") == "own"
        assert pod.picture("sky.raw").pixels == SKY[::-1]
        assert pod.restore("sky.raw")
        with pytest.raises(ValueError):
            podkit.Picture(0, 0, b"", GREY).to_png(tmp_path / "none.png")
    assert path.read_bytes() == original


def bmp24(width: int, height: int, colour: Callable[[int, int], tuple[int, int, int]]) -> bytes:
    stride = (3 * width + 3) & ~3
    rows = b"".join(
        b"".join(bytes(reversed(colour(x, y))) for x in range(width)).ljust(stride, b"\0")
        for y in reversed(range(height)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + info + rows


def test_import_of_a_true_colour_bmp_fits_the_palette(
    make_archive: Callable[..., Path], tmp_path: Path
) -> None:
    with podkit.Archive(make_archive(RULE_ENTRIES)) as pod:
        # 256 grey levels: a table of their own, each at the grey palette's index of it.
        source = tmp_path / "grey.bmp"
        source.write_bytes(bmp24(320, 25, lambda x, y: ((x + y) % 256,) * 3))
        assert pod.import_picture("sea.raw", source, palette=GREY) == "own"
        assert pod.picture("sea.raw").pixels == bytes((x + y) % 256 for y in range(25)
                                                      for x in range(320))
        # Thousands of colours: each pixel its nearest grey, (a, a, b) nearest to grey a.
        source.write_bytes(bmp24(320, 25, lambda x, y: (x % 256, x % 256, 10 * y)))
        assert pod.import_picture("sea.raw", source, palette=GREY) == "nearest"
        assert pod.picture("sea.raw").pixels == bytes(x % 256 for y in range(25)
                                                      for x in range(320))
        assert pod.import_picture("sea.raw", source, dither=True, palette=GREY) == "dithered"
        assert len(pod.history("sea.raw")) == 3
        wrong = tmp_path / "wrong.bmp"
        wrong.write_bytes(bmp24(10, 10, lambda x, y: (0, 0, 0)))
        with pytest.raises(podkit.PodError) as caught:
            pod.import_picture("sea.raw", wrong)
        assert "320" in str(caught.value)
        junk = tmp_path / "junk.png"
        junk.write_bytes(b"not a picture")
        with pytest.raises(podkit.PodError):
            pod.import_picture("sea.raw", junk)
        with pytest.raises(FileNotFoundError) as missing:
            pod.import_picture("sea.raw", tmp_path / "gone.png")
        assert missing.value.filename == str(tmp_path / "gone.png")
        assert len(pod.history("sea.raw")) == 3


def test_to_pil_when_pillow_is_there(make_archive: Callable[..., Path]) -> None:
    pytest.importorskip("PIL.Image")
    with podkit.Archive(make_archive(RULE_ENTRIES)) as pod:
        image = pod.picture("sky.raw").to_pil()
        assert image.mode == "P" and image.size == (320, 200)
        assert image.tobytes() == SKY and bytes(image.getpalette()[:768]) == gradient_palette()
