"""Times the package against plain Python doing the same work on the same bytes, in one run.

    PODKIT_LIBRARY=build/libpodkit.so PYTHONPATH=python python3 python/bench/bench.py

Each row prints the median of several rounds for the package and for plain Python (open,
seek and read; a dict; struct), and their ratio. Nothing is asserted: the figures are for
reading, and the baseline runs beside the package so that the machine's speed cancels out.
"""

from __future__ import annotations

import os
import statistics
import struct
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable

import podkit

ROUNDS = int(os.environ.get("PODKIT_BENCH_ROUNDS", "7"))
HEADER_SIZE, DIRENTRY_SIZE = 84, 40


def build_archive(path: Path, entries: list[tuple[bytes, bytes]]) -> None:
    data_at = HEADER_SIZE + DIRENTRY_SIZE * len(entries)
    head = struct.pack("<i", len(entries)) + b"bench".ljust(HEADER_SIZE - 4, b"\0")
    directory = b""
    for name, data in entries:
        directory += name.ljust(32, b"\0") + struct.pack("<ii", len(data), data_at)
        data_at += len(data)
    path.write_bytes(head + directory + b"".join(data for _, data in entries))


def median_time(work: Callable[[], object]) -> float:
    work()  # warm: the first round pays for loading and caches
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def plain_directory(path: Path) -> list[tuple[str, int, int]]:
    with open(path, "rb") as f:
        (count,) = struct.unpack("<i", f.read(HEADER_SIZE)[:4])
        raw = f.read(DIRENTRY_SIZE * count)
    found = []
    for i in range(count):
        name, size, offset = struct.unpack_from("<32sii", raw, DIRENTRY_SIZE * i)
        found.append((name.split(b"\0", 1)[0].decode("cp1252"), offset, size))
    return found


def main() -> None:
    folder = Path(tempfile.mkdtemp(prefix="podkit-bench-"))
    rows: list[tuple[str, float, float]] = []
    for size, label in ((65536, "64 KiB"), (1024, "1 KiB")):
        path = folder / f"read{size}.pod"
        build_archive(path, [(f"DATA\\E{i:04}.BIN".encode(), os.urandom(size)) for i in range(1024)])
        places = [(offset, length) for _, offset, length in plain_directory(path)]
        with podkit.Archive(path) as pod, open(path, "rb") as f:
            entries = pod.entries

            def package() -> None:
                for entry in entries:
                    pod.read(entry)

            def plain() -> None:
                for offset, length in places:
                    f.seek(offset)
                    f.read(length)

            rows.append((f"read every entry, 1,024 x {label}", median_time(package),
                         median_time(plain)))

    path = folder / "names.pod"
    build_archive(path, [(f"F{i % 16}\\NAME{i:04}.DAT".encode(), b"x") for i in range(1024)])
    with podkit.Archive(path) as pod:
        names = [e.name for e in pod.entries]
        table = {name: e for name, e in zip(names, pod.entries)}
        rows.append(("entry(name) for each of 1,024 names",
                     median_time(lambda: [pod.entry(n) for n in names]),
                     median_time(lambda: [table[n] for n in names])))

    path = folder / "picture.pod"
    palette = bytes(c for i in range(256) for c in (i, i, i))
    build_archive(path, [(b"ART\\PALETTE.PAL", palette), (b"ART\\SKY.RAW", os.urandom(64000))])
    with podkit.Archive(path) as pod, open(path, "rb") as f:
        sky = pod.entry("ART\\SKY.RAW")

        def plain_read() -> bytes:
            f.seek(sky.offset)
            return f.read(sky.size)

        rows.append(("picture() 320 x 200 vs a read of its bytes",
                     median_time(lambda: [pod.picture(sky) for _ in range(20)]),
                     median_time(lambda: [plain_read() for _ in range(20)])))

    path = folder / "read1024.pod"
    def open_and_list() -> None:
        with podkit.Archive(path) as pod:
            pod.entries

    rows.append(("open + entries of 1,024 vs a struct parse", median_time(open_and_list),
                 median_time(lambda: plain_directory(path))))

    print(f"podkit {podkit.__file__}, medians of {ROUNDS} rounds")
    print(f"{'work':48} {'podkit':>10} {'plain':>10} {'ratio':>7}")
    for label, ours, theirs in rows:
        print(f"{label:48} {ours * 1e3:8.2f}ms {theirs * 1e3:8.2f}ms {ours / theirs:6.1f}x")
    for child in folder.iterdir():
        child.unlink()
    folder.rmdir()


if __name__ == "__main__":
    sys.exit(main())
