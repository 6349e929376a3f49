from __future__ import annotations

import time
from pathlib import Path

import pytest

import podkit
from conftest import gradient_palette, picture_64


def test_picture_with_its_palette_entry(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        picture = pod.picture("ART\\BRICK.RAW", palette="ART\\PALETTE.PAL")
        assert (picture.width, picture.height) == (64, 64)
        assert picture.pixels == picture_64()  # top row first, as the entry holds it
        assert picture.palette == gradient_palette()
        assert picture.colour(2, 1) == (5, 250, 2)
        with pytest.raises(IndexError):
            picture.colour(64, 0)
        # The palette stays in force for later calls.
        assert pod.picture(1).palette == gradient_palette()


def test_picture_with_a_palette_of_bytes_and_wrong_palettes(archive_path: Path) -> None:
    grey = bytes(c for i in range(256) for c in (i, i, i))
    with podkit.Archive(archive_path) as pod:
        assert pod.picture(1, palette=grey).palette == grey
        with pytest.raises(ValueError):
            pod.picture(1, palette=b"short")
        with pytest.raises(podkit.PodError) as caught:
            pod.picture(1, palette="TEXT\\README.TXT")  # shorter than a palette
        assert caught.value.code == -22


def test_not_a_picture(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        with pytest.raises(podkit.PodError) as caught:
            pod.picture("EMPTY.DAT")
        assert caught.value.code == -31


def test_bmp_round_trip_and_import_of_a_changed_picture(archive_path: Path, tmp_path: Path) -> None:
    bmp = tmp_path / "brick.bmp"
    with podkit.Archive(archive_path) as pod:
        pod.set_palette("ART\\PALETTE.PAL")
        pod.save_bmp(1, bmp)
        data = bytearray(bmp.read_bytes())
        assert len(data) == 1078 + 64 * 64
        data[1078] = 7  # the bottom row's first pixel
        bmp.write_bytes(bytes(data))
        pod.import_bmp("art/brick.raw", bmp)
        changed = pod.read(1)
        assert changed[63 * 64] == 7
        assert changed[: 63 * 64] == picture_64()[: 63 * 64]
        assert pod.restore(1) is True
        assert pod.read(1) == picture_64()
        bmp.write_bytes(b"BM" + bytes(100))
        with pytest.raises(podkit.PodError) as caught:
            pod.import_bmp(1, bmp)
        assert caught.value.code == -30


def test_play_starts_a_sound_and_refuses_noise(archive_path: Path) -> None:
    with podkit.Archive(archive_path) as pod:
        assert pod.play("SOUND\\CHIME.WAV") is True
        assert podkit.sound_playing() is True
        deadline = time.monotonic() + 5
        while podkit.sound_playing() and time.monotonic() < deadline:
            time.sleep(0.02)
        assert podkit.sound_playing() is False
        assert pod.play("TEXT\\README.TXT") is False
