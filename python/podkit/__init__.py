"""Read and change POD game archives through the podkit C library.

    import podkit
    with podkit.Archive("demo.pod") as pod:
        for entry in pod.entries:
            print(entry.index, entry.name, entry.size)
        pod.replace("ART\\SKY.RAW", b"...")   # undoable: pod.restore("ART\\SKY.RAW")

Any number of Archives can be open at once; each reads its directory, names and history through
the host kit (libpodkit-host), and no read returns stale bytes: when another program changed
the archive, a read by index or Entry raises ArchiveChanged (PodError -24) until reload(), and a
read by name loads the archive again and finds the name anew. Wherever an entry is wanted, an
Entry, its index or its name will do. Every failure raises PodError with the library's result
code and its text.

The library is found through the PODKIT_LIBRARY environment variable (the path of the shared
library), else in the prefix this package is installed in, else by the system's search; the
host kit beside it (or through PODKIT_HOST_LIBRARY).
"""

from __future__ import annotations

import ctypes
import os
import shutil
import struct
import tempfile
from dataclasses import dataclass
from pathlib import Path
from types import TracebackType
from typing import Iterator, NamedTuple, Optional, Type, Union

from ._library import EntryInfo, ReplacementInfo, host, lib

__all__ = [
    "Archive",
    "ArchiveChanged",
    "Entry",
    "Picture",
    "PodError",
    "Replacement",
    "sound_playing",
]

__version__ = "0.1.0"

# Sizes and codes of podkit.h, for scripts that build or inspect archives themselves; the
# package reads archives through the host kit and uses none of the format's offsets.
HEADER_SIZE = 84
DIRENTRY_SIZE = 40
NAME_SIZE = 32
BACKUP_RECORD_SIZE = 20
BACKUP_MAGIC = 0x24061968
BACKUP_TAG = 0x0666
PALETTE_SIZE = 768
BMP_HEADER_SIZE = 1078
MAX_TRANSFER = 16777216
MAX_PATH = 255  # longer path arguments would be cut by the library

ERR_STATE = -4
ERR_MEMORY = -3
ERR_RANGE = -10
ERR_READ = -21
ERR_CHANGED = -24

PathLike = Union[str, "os.PathLike[str]"]


class PodError(Exception):
    """A failure the library reported: ``code`` is its result code (negative), ``text`` the
    library's text for it (HOSTRESULTTEXT)."""

    def __init__(self, code: int, context: str = "", detail: str = "") -> None:
        self.code = code
        raw = lib().HOSTRESULTTEXT(code)
        self.text: str = raw.decode("ascii", "replace") if raw else "unknown result"
        # The host kit's own words where it has them ("no such file or directory").
        message = f"{detail or self.text} ({code})"
        super().__init__(f"{context}: {message}" if context else message)


class ArchiveChanged(PodError):
    """Another program changed the archive since it was read (code -24): nothing was read or
    written; reload() reads it again."""


class NoSuchEntry(PodError, KeyError, IndexError):
    """An entry asked for by an index, name or Entry the archive does not hold (code -10)."""

    def __str__(self) -> str:
        return str(self.args[0])


class Entry(NamedTuple):
    """One directory entry: its index, its full stored name (``ART\\SKY.RAW``), and the offset
    and size of its data in the archive, as the directory holds them now."""

    index: int  # type: ignore[assignment]  # the field is meant to hide tuple.index
    name: str
    offset: int
    size: int


class Replacement(NamedTuple):
    """One replacement of an entry that restore() can undo: the offset and size of the data the
    entry had before it (what restore() brings back) and the archive's file time just before
    it, in seconds since 1970."""

    offset: int
    size: int
    time: int


@dataclass(frozen=True)
class Picture:
    """A raw picture: ``pixels`` holds ``width * height`` palette indices, one byte each, top
    row first; ``palette`` the 768 bytes (red, green, blue for each of 256 colours) it was
    read with."""

    width: int
    height: int
    pixels: bytes
    palette: bytes

    def colour(self, x: int, y: int) -> tuple[int, int, int]:
        """The red, green and blue of the pixel at column x, row y (0, 0 is top left)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width} x {self.height}")
        index = self.pixels[y * self.width + x]
        return tuple(self.palette[3 * index : 3 * index + 3])  # type: ignore[return-value]


EntryKey = Union[Entry, int, str]
PaletteSource = Union[bytes, bytearray, memoryview, Entry, int, str]


def sound_playing() -> bool:
    """True while a sound started by Archive.play() plays."""
    playing: int = lib().HOSTSOUNDPLAYING()
    return playing != 0


def _check(result: int, context: str = "") -> int:
    if result < 0:
        raise PodError(result, context)
    return result


def _path_argument(path: PathLike) -> bytes:
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"path holds a NUL byte: {path!r}")
    if len(encoded) > MAX_PATH:
        raise ValueError(f"path longer than {MAX_PATH} bytes: {path!r}")
    return encoded


def _decode_name(raw: bytes) -> str:
    """Names are in the platform's ANSI code page (1252); its five unassigned bytes keep their
    own code points, so that every name survives the round trip."""
    try:
        return raw.decode("cp1252")
    except UnicodeDecodeError:
        return "".join(_decode_byte(b) for b in raw)


def _decode_byte(byte: int) -> str:
    try:
        return bytes([byte]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(byte)


def _key_bytes(key: str) -> bytes:
    try:
        return key.encode("cp1252")
    except UnicodeEncodeError:
        return key.encode("latin-1", "replace")


def _fold(name: str) -> str:
    return name.replace("/", "\\").casefold()


def _raise_host(handle: int, code: int, context: str) -> None:
    """Raises the failure the host kit reported on the handle."""
    raw = host().podkit_error_text(handle)
    detail = raw.decode("utf-8", "replace") if raw else ""
    kind = ArchiveChanged if code == ERR_CHANGED else PodError
    raise kind(code, context, detail)


class Archive:
    """An open archive: opened by the constructor, closed by close() or at the end of a
    ``with`` block. Any number can be open at once."""

    def __init__(self, path: PathLike) -> None:
        self.path = os.fspath(path)
        self._raw_path = _path_argument(path)
        self._handle: Optional[int] = None
        handle = ctypes.c_void_p()
        code = host().podkit_open(self._raw_path, ctypes.byref(handle))
        if handle.value is None:
            raise PodError(ERR_MEMORY, self.path)
        self._handle = handle.value
        if code < 0:
            try:
                _raise_host(self._handle, code, self.path)
            finally:
                self.close()
        self._load_directory()

    # --- lifetime -----------------------------------------------------------------------

    def close(self) -> None:
        """Closes the archive (and gives back the library's directory when it held it).
        Closing twice is harmless."""
        if self._handle is not None:
            handle, self._handle = self._handle, None
            host().podkit_close(handle)

    def __enter__(self) -> "Archive":
        return self

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()

    def __del__(self) -> None:
        # An archive dropped without close() must not keep its file or the library's directory.
        if getattr(self, "_handle", None) is not None:
            try:
                self.close()
            except Exception:  # at interpreter exit the library may be gone already
                pass

    def __repr__(self) -> str:
        state = "open" if self._handle is not None else "closed"
        return f"<podkit.Archive {self.path!r} {state}>"

    def reload(self) -> None:
        """Reads the header and directory again, after another program changed the archive."""
        handle = self._require_open()
        code = host().podkit_reload(handle)
        if code < 0:
            _raise_host(handle, code, self.path)
        self._load_directory()

    # --- the directory --------------------------------------------------------------------

    @property
    def comment(self) -> str:
        """The header's comment: its 80 bytes up to the first NUL."""
        return _decode_name(host().podkit_comment(self._require_open()) or b"")

    @property
    def entries(self) -> list[Entry]:
        """Every entry in directory order, with its offset and size as they are now."""
        self._require_open()
        return list(self._entries)

    def __len__(self) -> int:
        return len(self._entries)

    def __iter__(self) -> Iterator[Entry]:
        return iter(self.entries)

    def __getitem__(self, key: EntryKey) -> Entry:
        return self.entry(key)

    def entry(self, key: EntryKey) -> Entry:
        """The entry named by an index, a name (letter case ignored, ``/`` or ``\\`` between
        the parts) or an Entry of this archive. Raises NoSuchEntry (a PodError with code -10,
        also a KeyError and an IndexError) when there is none."""
        self._require_open()
        if isinstance(key, Entry):
            if not (0 <= key.index < len(self._entries)) or self._entries[key.index].name != key.name:
                raise NoSuchEntry(ERR_RANGE, f"{self.path}: no entry {key.name!r} at {key.index}")
            return self._entries[key.index]
        if isinstance(key, bool) or not isinstance(key, (int, str)):
            raise TypeError(f"an entry is an Entry, an index or a name, not {type(key).__name__}")
        if isinstance(key, int):
            index = key + len(self._entries) if key < 0 else key
            if not 0 <= index < len(self._entries):
                raise NoSuchEntry(ERR_RANGE, f"{self.path}: no entry {key}")
            return self._entries[index]
        found = self._by_name.get(_fold(key))
        if found is None:
            raise NoSuchEntry(ERR_RANGE, f"{self.path}: no entry named {key!r}")
        return self._entries[found]

    # --- entry data -----------------------------------------------------------------------

    def read(self, key: EntryKey) -> bytes:
        """The entry's bytes. Raises PodError -21 when the archive ends inside the entry, and
        ArchiveChanged when another program changed the archive (a name given as a str is then
        looked up again in the new directory instead)."""
        handle = self._require_open()
        if isinstance(key, str) and not isinstance(key, bool):
            entry = self.entry(key)
            buffer = bytearray(max(entry.size, 0))
            index = ctypes.c_int32(-1)
            view = (ctypes.c_char * len(buffer)).from_buffer(buffer) if buffer else None
            got = host().podkit_read_named(
                handle, _key_bytes(entry.name), 0, view, len(buffer), ctypes.byref(index)
            )
            if got < 0:
                _raise_host(handle, got, f"{self.path}: {entry.name}")
            self._load_directory()
            if index.value >= 0 and self._entries[index.value].size > len(buffer):
                return self.read(index.value)  # the new directory gave it more bytes
            return bytes(buffer[:got])
        entry = self.entry(key)
        buffer = bytearray(max(entry.size, 0))
        view = (ctypes.c_char * len(buffer)).from_buffer(buffer) if buffer else None
        got = host().podkit_read(handle, entry.index, 0, view, len(buffer))
        if got < 0:
            _raise_host(handle, got, f"{self.path}: {entry.name}")
        return bytes(buffer[:got])

    def extract(self, key: EntryKey, path: PathLike) -> None:
        """Writes the entry's bytes to a file, creating missing folders on its way; an existing
        file is overwritten."""
        entry = self.entry(key)
        target = Path(path)
        raw = _path_argument(target)
        if target.parent != Path(""):
            target.parent.mkdir(parents=True, exist_ok=True)
        if entry.size == 0:
            target.write_bytes(b"")
            return
        self._use()
        _check(lib().PODSAVEENTRY(raw, entry.index), f"{self.path}: {entry.name} -> {target}")

    def replace(self, key: EntryKey, data: Union[bytes, bytearray, memoryview, PathLike]) -> None:
        """Gives the entry new data: bytes, or the contents of the file at a path. The former
        data stay in the archive behind a backup record, so restore() can bring them back."""
        entry = self.entry(key)
        handle = self._require_open()
        context = f"{self.path}: {entry.name}"
        if isinstance(data, (bytes, bytearray, memoryview)):
            payload = bytes(data)
            buffer = ctypes.create_string_buffer(payload, len(payload)) if payload else None
            code = host().podkit_replace(handle, entry.index, buffer, len(payload))
        else:
            raw = _path_argument(data)
            if os.path.isfile(data) and os.path.getsize(data) == 0:
                # The library cannot read an empty file; an empty replacement is a reservation
                # of no bytes.
                code = host().podkit_replace(handle, entry.index, None, 0)
            else:
                code = host().podkit_replace_from_file(handle, entry.index, raw)
                context = f"{context} <- {os.fspath(data)}"
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, context)

    def restore(self, key: EntryKey) -> bool:
        """Undoes the entry's last replacement: True when it was restored, False when there was
        nothing to restore."""
        entry = self.entry(key)
        handle = self._require_open()
        code = host().podkit_restore(handle, entry.index)
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, f"{self.path}: {entry.name}")
        return bool(code == 1)

    def history(self, key: EntryKey) -> list[Replacement]:
        """The replacements of the entry that restore() can undo, newest first."""
        entry = self.entry(key)
        handle = self._require_open()
        steps = (ReplacementInfo * 64)()
        count = host().podkit_history(handle, entry.index, steps, len(steps))
        if count > len(steps):
            steps = (ReplacementInfo * count)()
            count = host().podkit_history(handle, entry.index, steps, len(steps))
        if count < 0:
            _raise_host(handle, count, f"{self.path}: {entry.name}")
        return [
            Replacement(offset=int(s.offset), size=int(s.size), time=int(s.time))
            for s in steps[:count]
        ]

    # --- pictures -------------------------------------------------------------------------

    def set_palette(self, palette: PaletteSource) -> None:
        """Sets the library's palette, used by every later picture call: 768 bytes (red, green,
        blue for each colour), or a palette entry of this archive."""
        if isinstance(palette, (bytes, bytearray, memoryview)):
            colours = bytes(palette)
            if len(colours) != PALETTE_SIZE:
                raise ValueError(f"a palette has {PALETTE_SIZE} bytes, not {len(colours)}")
            lib().PODSETMYPALETTE(ctypes.create_string_buffer(colours, PALETTE_SIZE))
            return
        entry = self.entry(palette)
        self._use()
        result = _check(lib().PODSETPALETTE(entry.index), f"{self.path}: {entry.name}")
        if result != PALETTE_SIZE:
            raise PodError(ERR_READ, f"{self.path}: {entry.name} ends past the archive")

    def picture(self, key: EntryKey, palette: Optional[PaletteSource] = None) -> Picture:
        """The raw picture entry's pixels and the palette they are shown with. With a palette
        (768 bytes, or a palette entry) that palette is set first, as set_palette() does;
        without one the library's current palette is used."""
        entry = self.entry(key)
        if palette is not None:
            self.set_palette(palette)
        folder = tempfile.mkdtemp(prefix="podkit-")
        try:
            bmp = os.path.join(folder, "picture.bmp")
            self.save_bmp(entry, bmp)
            return _read_own_bmp(Path(bmp).read_bytes())
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def save_bmp(self, key: EntryKey, path: PathLike) -> None:
        """Saves the raw picture entry as an 8-bit BMP file with the library's palette."""
        entry = self.entry(key)
        self._use()
        _check(
            lib().PODSAVEPIC(_path_argument(path), entry.index),
            f"{self.path}: {entry.name} -> {os.fspath(path)}",
        )

    def import_bmp(self, key: EntryKey, path: PathLike) -> None:
        """Replaces the raw picture entry with an 8-bit BMP file of the same dimensions, its
        colours fitted to the library's palette; undoable with restore()."""
        entry = self.entry(key)
        handle = self._require_open()
        code = host().podkit_import_bmp(handle, entry.index, _path_argument(path))
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, f"{self.path}: {entry.name} <- {os.fspath(path)}")

    # --- sound ----------------------------------------------------------------------------

    def play(self, key: EntryKey) -> bool:
        """Starts playing the sound entry (a WAVE file) and returns at once: True when it
        started, False when it did not (not a playable sound, or no audio device). A new sound
        stops the one before it; sound_playing() tells whether one plays."""
        entry = self.entry(key)
        self._use()
        started: int = lib().PODSHOWWAV(entry.index)
        if started < -1:  # -1 is "started", the codes start at -2
            raise PodError(started, f"{self.path}: {entry.name}")
        return started == -1

    # --- inside ---------------------------------------------------------------------------

    def _require_open(self) -> int:
        if self._handle is None:
            raise PodError(ERR_STATE, f"{self.path}: closed")
        return self._handle

    def _use(self) -> None:
        """Makes the library's one loaded directory this archive's, for the library's exports."""
        handle = self._require_open()
        code = host().podkit_use(handle)
        if code < 0:
            _raise_host(handle, code, self.path)

    def _load_directory(self) -> None:
        """The entries with their full names, as the host kit read them."""
        handle = self._require_open()
        info = EntryInfo()
        entries: list[Entry] = []
        for index in range(host().podkit_entry_count(handle)):
            host().podkit_entry_at(handle, index, ctypes.byref(info))
            entries.append(Entry(index, _decode_name(info.name), info.offset, info.size))
        self._entries = entries
        by_name: dict[str, int] = {}
        for entry in entries:
            by_name.setdefault(_fold(entry.name), entry.index)
        self._by_name = by_name


def _read_own_bmp(data: bytes) -> Picture:
    """Pixels and palette of a BMP file as PODSAVEPIC writes it: 8 bits, 256 colours, rows
    bottom first, each padded to a multiple of 4."""
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width + 3) & ~3
    rows = [data[BMP_HEADER_SIZE + stride * r : BMP_HEADER_SIZE + stride * r + width]
            for r in range(height)]
    table = data[54:BMP_HEADER_SIZE]
    palette = bytearray(PALETTE_SIZE)
    for i in range(256):
        blue, green, red = table[4 * i], table[4 * i + 1], table[4 * i + 2]
        palette[3 * i : 3 * i + 3] = bytes((red, green, blue))
    return Picture(width, height, b"".join(reversed(rows)), bytes(palette))
