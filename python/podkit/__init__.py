"""Read and change POD game archives through the podkit C library.

    import podkit
    with podkit.Archive("demo.pod") as pod:
        for entry in pod.entries:
            print(entry.index, entry.name, entry.size)
        pod.replace("ART\\SKY.RAW", b"...")   # undoable: pod.restore("ART\\SKY.RAW")

The library loads one archive at a time, so only one Archive can be open at once; opening a
second one raises PodError with code -4. Wherever an entry is wanted, an Entry, its index or its
name will do. Every failure of the library raises PodError with the library's result code and
its text.

The library is found through the PODKIT_LIBRARY environment variable (the path of the shared
library), else in the prefix this package is installed in, else by the system's search.
"""

from __future__ import annotations

import ctypes
import os
import shutil
import tempfile
from dataclasses import dataclass
from pathlib import Path
from types import TracebackType
from typing import Iterator, NamedTuple, Optional, Type, Union

from ._library import lib

__all__ = [
    "Archive",
    "Entry",
    "Picture",
    "PodError",
    "Replacement",
    "sound_playing",
]

__version__ = "0.1.0"

# Sizes and codes of podkit.h.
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
ERR_RANGE = -10
ERR_READ = -21
ERR_CHANGED = -24

_COMMENT_SIZE = HEADER_SIZE - 4

PathLike = Union[str, "os.PathLike[str]"]


class PodError(Exception):
    """A failure the library reported: ``code`` is its result code (negative), ``text`` the
    library's text for it (HOSTRESULTTEXT)."""

    def __init__(self, code: int, context: str = "") -> None:
        self.code = code
        raw = lib().HOSTRESULTTEXT(code)
        self.text: str = raw.decode("ascii", "replace") if raw else "unknown result"
        message = f"{self.text} ({code})"
        super().__init__(f"{context}: {message}" if context else message)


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


def _fold(name: str) -> str:
    return name.replace("/", "\\").casefold()


def _le16(data: ctypes.Array, at: int) -> int:  # type: ignore[type-arg]
    return int(lib().NUMGETSHORT(data, at))


def _le32(data: ctypes.Array, at: int) -> int:  # type: ignore[type-arg]
    return int(lib().NUMGETLONG(data, at))


class Archive:
    """The loaded archive: opened by the constructor, closed by close() or at the end of a
    ``with`` block. Only one Archive can be open at a time."""

    def __init__(self, path: PathLike) -> None:
        self.path = os.fspath(path)
        self._raw_path = _path_argument(path)
        self._open = False
        count = _check(lib().PODINITDIR(self._raw_path), self.path)
        self._open = True
        try:
            self._names, self._comment = self._read_directory(count)
        except BaseException:
            self.close()
            raise

    # --- lifetime -----------------------------------------------------------------------

    def close(self) -> None:
        """Frees the directory, so that another archive can be opened. Closing twice is
        harmless."""
        if self._open:
            self._open = False
            lib().PODFREEDIR()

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
        # An archive dropped without close() must not keep the library's one directory.
        if getattr(self, "_open", False):
            try:
                self.close()
            except Exception:  # at interpreter exit the library may be gone already
                pass

    def __repr__(self) -> str:
        state = "open" if self._open else "closed"
        return f"<podkit.Archive {self.path!r} {state}>"

    # --- the directory --------------------------------------------------------------------

    @property
    def comment(self) -> str:
        """The header's comment: its 80 bytes up to the first NUL."""
        return self._comment

    @property
    def entries(self) -> list[Entry]:
        """Every entry in directory order, with its offset and size as they are now."""
        return [self._entry_at(index) for index in range(len(self._names))]

    def __len__(self) -> int:
        return len(self._names)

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
            if not (0 <= key.index < len(self._names)) or self._names[key.index] != key.name:
                raise NoSuchEntry(ERR_RANGE, f"{self.path}: no entry {key.name!r} at {key.index}")
            return self._entry_at(key.index)
        if isinstance(key, bool) or not isinstance(key, (int, str)):
            raise TypeError(f"an entry is an Entry, an index or a name, not {type(key).__name__}")
        if isinstance(key, int):
            index = key + len(self._names) if key < 0 else key
            if not 0 <= index < len(self._names):
                raise NoSuchEntry(ERR_RANGE, f"{self.path}: no entry {key}")
            return self._entry_at(index)
        wanted = _fold(key)
        for index, name in enumerate(self._names):
            if _fold(name) == wanted:
                return self._entry_at(index)
        raise NoSuchEntry(ERR_RANGE, f"{self.path}: no entry named {key!r}")

    # --- entry data -----------------------------------------------------------------------

    def read(self, key: EntryKey) -> bytes:
        """The entry's bytes. Raises PodError -21 when the archive ends inside the entry."""
        entry = self.entry(key)
        if entry.size == 0:
            return b""
        with self._locked(exclusive=False):
            entry = self._entry_at(entry.index)
            buffer = ctypes.create_string_buffer(max(entry.size, 1))
            got = _check(
                lib().FILEREADSTRING(buffer, entry.offset, entry.size, self._raw_path), self.path
            )
            if got < entry.size:
                raise PodError(ERR_READ, f"{self.path}: {entry.name} ends past the archive")
        return buffer.raw[: entry.size]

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
        _check(lib().PODSAVEENTRY(raw, entry.index), f"{self.path}: {entry.name} -> {target}")

    def replace(self, key: EntryKey, data: Union[bytes, bytearray, memoryview, PathLike]) -> None:
        """Gives the entry new data: bytes, or the contents of the file at a path. The former
        data stay in the archive behind a backup record, so restore() can bring them back."""
        entry = self.entry(key)
        context = f"{self.path}: {entry.name}"
        if isinstance(data, (bytes, bytearray, memoryview)):
            payload = bytes(data)
            if not payload:
                _check(lib().PODREPLACEENTRYDTA(entry.index, None, 0), context)
                return
            buffer = ctypes.create_string_buffer(payload, len(payload))
            _check(lib().PODREPLACEENTRYDTA(entry.index, buffer, len(payload)), context)
            return
        raw = _path_argument(data)
        if os.path.isfile(data) and os.path.getsize(data) == 0:
            # The library cannot read an empty file; an empty replacement is a reservation of
            # no bytes.
            _check(lib().PODREPLACEENTRYDTA(entry.index, None, 0), context)
            return
        _check(lib().PODREPLACEENTRY(raw, entry.index), f"{context} <- {os.fspath(data)}")

    def restore(self, key: EntryKey) -> bool:
        """Undoes the entry's last replacement: True when it was restored, False when there was
        nothing to restore."""
        entry = self.entry(key)
        return _check(lib().PODRESTOREENTRY(entry.index), f"{self.path}: {entry.name}") == 1

    def history(self, key: EntryKey) -> list[Replacement]:
        """The replacements of the entry that restore() can undo, newest first."""
        entry = self.entry(key)
        found: list[Replacement] = []
        with self._locked(exclusive=False):
            offset = self._entry_at(entry.index).offset
            seen = set()
            record = (ctypes.c_uint8 * BACKUP_RECORD_SIZE)()
            while offset >= BACKUP_RECORD_SIZE and offset not in seen:
                seen.add(offset)
                got = lib().FILEREADSTRING(
                    record, offset - BACKUP_RECORD_SIZE, BACKUP_RECORD_SIZE, self._raw_path
                )
                if got != BACKUP_RECORD_SIZE:
                    break
                if _le32(record, 0) != BACKUP_MAGIC or _le16(record, 18) != BACKUP_TAG:
                    break
                if _le16(record, 16) != entry.index:
                    break  # another entry's record: restore refuses it (-22)
                former = Replacement(offset=_le32(record, 8), size=_le32(record, 12),
                                     time=_le32(record, 4))
                found.append(former)
                offset = former.offset
        return found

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
        _check(
            lib().PODSAVEPIC(_path_argument(path), entry.index),
            f"{self.path}: {entry.name} -> {os.fspath(path)}",
        )

    def import_bmp(self, key: EntryKey, path: PathLike) -> None:
        """Replaces the raw picture entry with an 8-bit BMP file of the same dimensions, its
        colours fitted to the library's palette; undoable with restore()."""
        entry = self.entry(key)
        _check(
            lib().PODREPLACEENTRYPIC(_path_argument(path), entry.index),
            f"{self.path}: {entry.name} <- {os.fspath(path)}",
        )

    # --- sound ----------------------------------------------------------------------------

    def play(self, key: EntryKey) -> bool:
        """Starts playing the sound entry (a WAVE file) and returns at once: True when it
        started, False when it did not (not a playable sound, or no audio device). A new sound
        stops the one before it; sound_playing() tells whether one plays."""
        entry = self.entry(key)
        started: int = lib().PODSHOWWAV(entry.index)
        if started < -1:  # -1 is "started", the codes start at -2
            raise PodError(started, f"{self.path}: {entry.name}")
        return started == -1

    # --- inside ---------------------------------------------------------------------------

    def _require_open(self) -> None:
        if not self._open:
            raise PodError(ERR_STATE, f"{self.path}: closed")

    def _entry_at(self, index: int) -> Entry:
        self._require_open()
        offset, size = self._place(index)
        return Entry(index, self._names[index], offset, size)

    def _place(self, index: int) -> tuple[int, int]:
        offset, size = ctypes.c_int32(), ctypes.c_int32()
        _check(lib().PODGETDIRENTRY(ctypes.byref(offset), ctypes.byref(size), index), self.path)
        return offset.value, size.value

    def _locked(self, exclusive: bool) -> "_ArchiveLock":
        self._require_open()
        return _ArchiveLock(self.path, exclusive)

    def _read_directory(self, count: int) -> tuple[list[str], str]:
        """The comment and the full entry names, read from the file the library loaded, under
        a shared lock. The offsets and sizes there must be the library's, else the file was
        changed in between."""
        with self._locked(exclusive=False):
            length = HEADER_SIZE + DIRENTRY_SIZE * count
            buffer = (ctypes.c_uint8 * length)()
            got = _check(lib().FILEREADSTRING(buffer, 0, length, self._raw_path), self.path)
            if got < length:
                raise PodError(ERR_CHANGED, self.path)
            raw = bytes(buffer)
            names: list[str] = []
            for index in range(count):
                at = HEADER_SIZE + DIRENTRY_SIZE * index
                if (_le32(buffer, at + 36), _le32(buffer, at + 32)) != self._place(index):
                    raise PodError(ERR_CHANGED, self.path)
                names.append(_decode_name(raw[at : at + NAME_SIZE].split(b"\0", 1)[0]))
            comment = _decode_name(raw[4:HEADER_SIZE].split(b"\0", 1)[0])
        return names, comment


class _ArchiveLock:
    """HOSTARCHIVELOCK ... HOSTARCHIVEUNLOCK around several calls that must see one archive."""

    def __init__(self, context: str, exclusive: bool) -> None:
        self._context = context
        self._exclusive = exclusive

    def __enter__(self) -> None:
        _check(lib().HOSTARCHIVELOCK(1 if self._exclusive else 0), self._context)

    def __exit__(self, *exc: object) -> None:
        lib().HOSTARCHIVEUNLOCK()


def _read_own_bmp(data: bytes) -> Picture:
    """Pixels and palette of a BMP file as PODSAVEPIC writes it: 8 bits, 256 colours, rows
    bottom first, each padded to a multiple of 4."""
    head = (ctypes.c_uint8 * BMP_HEADER_SIZE).from_buffer_copy(data[:BMP_HEADER_SIZE])
    width, height = _le32(head, 18), _le32(head, 22)
    stride = (width + 3) & ~3
    rows = [data[BMP_HEADER_SIZE + stride * r : BMP_HEADER_SIZE + stride * r + width]
            for r in range(height)]
    table = data[54:BMP_HEADER_SIZE]
    palette = bytearray(PALETTE_SIZE)
    for i in range(256):
        blue, green, red = table[4 * i], table[4 * i + 1], table[4 * i + 2]
        palette[3 * i : 3 * i + 3] = bytes((red, green, blue))
    return Picture(width, height, b"".join(reversed(rows)), bytes(palette))
