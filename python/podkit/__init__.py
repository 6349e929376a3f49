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
import errno
import importlib
import io
import os
import shutil
import struct
import tempfile
import zlib
from dataclasses import dataclass
from pathlib import Path
from types import TracebackType
from typing import TYPE_CHECKING, Any, Iterator, NamedTuple, NoReturn, Optional, Type, Union

from ._library import EntryInfo, ReplacementInfo, host, lib

if TYPE_CHECKING:
    from _typeshed import WriteableBuffer

__all__ = [
    "Archive",
    "ArchiveChanged",
    "Entry",
    "EntryFile",
    "NoSuchEntry",
    "NotAnArchive",
    "Picture",
    "PodError",
    "printable",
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
ERR_OPEN = -2
ERR_INVALID = -22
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


class NotAnArchive(PodError):
    """The file is too short for a POD header and directory, or its entry count is out of
    range."""


class ArchiveNotFound(PodError, FileNotFoundError):
    """A missing archive or source file: ``filename`` is its path."""

    def __init__(self, code: int, context: str, detail: str, path: str) -> None:
        PodError.__init__(self, code, context, detail)
        self.errno = errno.ENOENT
        self.strerror = detail or os.strerror(errno.ENOENT)
        self.filename = path

    def __str__(self) -> str:
        return str(self.args[0])


class ArchiveNotReadable(PodError, PermissionError):
    """An archive or source file the system does not let this process read: ``filename`` is
    its path."""

    def __init__(self, code: int, context: str, detail: str, path: str) -> None:
        PodError.__init__(self, code, context, detail)
        self.errno = errno.EACCES
        self.strerror = detail or os.strerror(errno.EACCES)
        self.filename = path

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
    row first; ``palette`` the 768 bytes (red, green, blue for each of 256 colours) it is shown
    with; ``palette_name`` the palette entry they came from, or None for a palette the script
    gave as bytes."""

    width: int
    height: int
    pixels: bytes
    palette: bytes
    palette_name: Optional[str] = None

    def colour(self, x: int, y: int) -> tuple[int, int, int]:
        """The red, green and blue of the pixel at column x, row y (0, 0 is top left)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width} x {self.height}")
        index = self.pixels[y * self.width + x]
        return tuple(self.palette[3 * index : 3 * index + 3])  # type: ignore[return-value]

    def to_png(self, path: PathLike) -> None:
        """Writes the picture as an 8-bit indexed PNG file: the palette as its colour table,
        every pixel keeping its index."""
        self._require_rows()
        width = self.width

        def chunk(kind: bytes, data: bytes) -> bytes:
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data)))

        rows = b"".join(b"\0" + self.pixels[y * width : (y + 1) * width] for y in range(self.height))
        header = struct.pack(">IIBBBBB", width, self.height, 8, 3, 0, 0, 0)
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                               + chunk(b"PLTE", self.palette) + chunk(b"IDAT", zlib.compress(rows))
                               + chunk(b"IEND", b""))

    def to_bmp(self, path: PathLike) -> None:
        """Writes the picture as an uncompressed 8-bit BMP file with a 256-colour table, as
        save_bmp() does (rows bottom first, each padded to a multiple of 4 bytes)."""
        self._require_rows()
        stride = (self.width + 3) & ~3
        pad = bytes(stride - self.width)
        rows = b"".join(self.pixels[y * self.width : (y + 1) * self.width] + pad
                        for y in reversed(range(self.height)))
        table = b"".join(bytes((self.palette[3 * i + 2], self.palette[3 * i + 1],
                                self.palette[3 * i], 0)) for i in range(256))
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 8, 0, len(rows),
                           0, 0, 0, 0)
        head = struct.pack("<2sIHHI", b"BM", BMP_HEADER_SIZE + len(rows), 0, 0, BMP_HEADER_SIZE)
        Path(path).write_bytes(head + info + table + rows)

    def to_pil(self) -> Any:
        """The picture as a Pillow image of mode "P" with its palette (Pillow must be
        installed: ImportError otherwise)."""
        # Optional: only this method needs Pillow (and its type stubs may be missing).
        image_module: Any = importlib.import_module("PIL.Image")
        image = image_module.frombytes("P", (self.width, self.height), self.pixels)
        image.putpalette(self.palette)
        return image

    def _require_rows(self) -> None:
        if self.width <= 0 or self.height <= 0:
            raise ValueError(f"a picture of {self.width} x {self.height} pixels has nothing to write")


EntryKey = Union[Entry, int, str]
Data = Union[bytes, bytearray, memoryview]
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


# Lookup folds letter case as the host kit does: ASCII letters only.
_ASCII_UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz/", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\\")


def _fold(name: str) -> str:
    return name.translate(_ASCII_UPPER)


def printable(text: Union[str, bytes]) -> str:
    """The text as the tool shows it on a terminal: control bytes and bytes that are not valid
    UTF-8 written as \\xNN. A str is taken as a path or an entry name and encoded as such."""
    if isinstance(text, str):
        raw = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, (bytes, bytearray)):
        raw = bytes(text)
    else:
        raise TypeError(f"printable() takes a str or bytes, not {type(text).__name__}")
    raw = raw.split(b"\0", 1)[0]
    room = 4 * len(raw) + 1
    out = ctypes.create_string_buffer(room)
    length = host().podkit_printable(raw, out, room)
    return out.raw[: max(0, min(length, room - 1))].decode("utf-8", "replace")


def _shown_name(name: str) -> str:
    """An entry name as the tool shows it: its stored bytes, escaped."""
    return printable(_key_bytes(name))


def _shown_path(path: PathLike) -> str:
    return printable(os.fsencode(path))


def _raise_host(handle: int, code: int, context: str, path: Optional[str] = None) -> NoReturn:
    """Raises the failure the host kit reported on the handle; a file the system says is
    missing or closed to this process raises FileNotFoundError or PermissionError for
    ``path``."""
    raw = host().podkit_error_text(handle)
    detail = printable(raw) if raw else ""
    if path is not None:
        reason = host().podkit_system_error(handle)
        if reason == errno.ENOENT:
            raise ArchiveNotFound(code, context, detail, path)
        if reason in (errno.EACCES, errno.EPERM):
            raise ArchiveNotReadable(code, context, detail, path)
    if code == ERR_CHANGED:
        raise ArchiveChanged(code, context, detail)
    if code == ERR_RANGE:
        raise NoSuchEntry(ERR_RANGE, f"{context}: {detail or 'no such entry'}")
    raise PodError(code, context, detail)


def _c_buffer(data: Data) -> tuple[object, int]:
    """The bytes as a C function's argument, without a copy where ctypes allows one."""
    if isinstance(data, bytes):
        return (data or None), len(data)
    view = memoryview(data)
    if not view.c_contiguous:
        view = memoryview(view.tobytes())
    view = view.cast("B")
    if not view.nbytes:
        return None, 0
    if view.readonly:
        return view.tobytes(), view.nbytes
    return (ctypes.c_char * view.nbytes).from_buffer(view), view.nbytes


def _check_key(key: object) -> None:
    if isinstance(key, bool) or not isinstance(key, (Entry, int, str)):
        raise TypeError(f"an entry is an Entry, an index or a name, not {type(key).__name__}")


def _source_path(path: object, context: str, what: str = "path") -> str:
    """A source file's path, which must exist: FileNotFoundError naming it otherwise."""
    if isinstance(path, (bytes, bytearray, memoryview)) or not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"a {what} is a str or os.PathLike, not {type(path).__name__}")
    text = os.fspath(path)
    if not isinstance(text, str):
        raise TypeError(f"a {what} is a str or os.PathLike of str, not bytes")
    _path_argument(text)
    if not os.path.exists(text):
        raise ArchiveNotFound(
            ERR_OPEN, f"{context}{_shown_path(text)}", os.strerror(errno.ENOENT), text
        )
    return text


class Archive:
    """An open archive: opened by the constructor, closed by close() or at the end of a
    ``with`` block. Any number can be open at once."""

    def __init__(self, path: PathLike) -> None:
        if isinstance(path, (bytes, bytearray)) or not isinstance(path, (str, os.PathLike)):
            raise TypeError(f"an archive's path is a str or os.PathLike, not {type(path).__name__}")
        self.path = os.fspath(path)
        self._raw_path = _path_argument(path)
        self._handle: Optional[int] = None
        handle = ctypes.c_void_p()
        code = host().podkit_open(self._raw_path, ctypes.byref(handle))
        if handle.value is None:
            raise PodError(ERR_MEMORY, _shown_path(self.path))
        self._handle = handle.value
        if code < 0:
            try:
                if code in (ERR_READ, ERR_INVALID) and host().podkit_system_error(self._handle) == 0:
                    raw = host().podkit_error_text(self._handle)
                    raise NotAnArchive(code, _shown_path(self.path), printable(raw) if raw else "")
                _raise_host(self._handle, code, _shown_path(self.path), self.path)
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

    def __contains__(self, key: object) -> bool:
        _check_key(key)
        try:
            self.entry(key)  # type: ignore[arg-type]
        except NoSuchEntry:
            return False
        return True

    def entry(self, key: EntryKey) -> Entry:
        """The entry a key names: an Entry of this archive, an index (negative ones count from
        the end), ``"@3"`` or ``"3"`` (the index, as the tool takes it), the full name (letter
        case ignored, ``/`` or ``\\`` between the parts), or a bare file name that only one
        entry has (``"sky.raw"``). Raises NoSuchEntry (a PodError with code -10, also a
        KeyError and an IndexError) when there is none, or when a bare name fits several."""
        if type(key) is str and self._handle is not None:
            # A name exactly as stored: the common case, one dict look-up.
            found = self._by_stored.get(key)
            if found is not None:
                return self._entries[found]
        elif type(key) is Entry and self._handle is not None:
            index = key.index
            if 0 <= index < len(self._entries) and self._entries[index] == key:
                return key
        handle = self._require_open()
        _check_key(key)
        if isinstance(key, Entry):
            if not (0 <= key.index < len(self._entries)) or self._entries[key.index].name != key.name:
                raise NoSuchEntry(
                    ERR_RANGE, f"{self._shown}: no entry {_shown_name(key.name)} at @{key.index}"
                )
            return self._entries[key.index]
        if isinstance(key, int):
            index = key + len(self._entries) if key < 0 else key
            if not 0 <= index < len(self._entries):
                raise NoSuchEntry(ERR_RANGE, f"{self._shown}: no entry @{key}")
            return self._entries[index]
        assert isinstance(key, str)
        if key[:1] != "@" and not key.isdigit():
            # A full name: the common case, found without a call.
            found = self._by_name.get(_fold(key))
            if found is not None:
                return self._entries[found]
        code: int = host().podkit_find(handle, _key_bytes(key))
        if code < 0:
            _raise_host(handle, code, self._shown)
        if code >= len(self._entries):  # the host kit read a longer directory since
            self._load_directory()
        return self._entries[code]

    def find(self, pattern: str) -> list[Entry]:
        """Every entry a pattern matches, in archive order, by the tool's rules: ``?`` and
        ``*`` within a folder, ``**`` across folders, ``[A-Z]`` sets; a key that is no
        pattern gives the one entry it names. An empty list when none fits."""
        if not isinstance(pattern, str):
            raise TypeError(f"a pattern is a str, not {type(pattern).__name__}")
        handle = self._require_open()
        raw = _key_bytes(pattern)
        indices = (ctypes.c_int32 * max(len(self._entries), 1))()
        count = host().podkit_find_all(handle, raw, indices, len(indices))
        if count == ERR_RANGE:
            return []
        if count < 0:
            _raise_host(handle, count, self._shown)
        if count > len(indices):  # the directory grew since it was read here
            self._load_directory()
            indices = (ctypes.c_int32 * count)()
            count = host().podkit_find_all(handle, raw, indices, len(indices))
            if count < 0:
                _raise_host(handle, count, self._shown)
        return [self._entries[i] for i in indices[: min(count, len(indices))]]

    # --- entry data -----------------------------------------------------------------------

    def read(self, key: EntryKey) -> bytes:
        """The entry's bytes. Raises PodError -21 when the archive ends inside the entry, and
        ArchiveChanged when another program changed the archive (a name given as a str is then
        looked up again in the new directory instead)."""
        entry = self.entry(key)
        size = entry.size
        if size <= 0:
            self._read(key, entry, 0, None, 0)  # still tells a changed archive
            return b""
        buffer = bytearray(size)
        got = self._read(key, entry, 0, (ctypes.c_char * size).from_buffer(buffer), size)
        if got == size:
            return bytes(buffer)
        if got < 0:  # read by name in a new directory that gave the entry more bytes
            return self.read(-got - 1)
        del buffer[got:]
        return bytes(buffer)

    def read_into(self, key: EntryKey, buffer: "WriteableBuffer", at: int = 0) -> int:
        """Reads the entry's bytes from ``at`` on into a writable buffer (bytearray,
        memoryview, array, a NumPy array, ...) without a copy: as many as fit. Returns how
        many were read."""
        entry = self.entry(key)
        if isinstance(at, bool) or not isinstance(at, int):
            raise TypeError(f"an offset is an int, not {type(at).__name__}")
        if at < 0:
            raise ValueError(f"a negative offset: {at}")
        try:
            view = memoryview(buffer)
        except TypeError:
            raise TypeError(f"read_into() needs a writable buffer, not {type(buffer).__name__}") from None
        if view.readonly:
            raise TypeError(f"read_into() needs a writable buffer, not a read-only {type(buffer).__name__}")
        if not view.c_contiguous:
            raise ValueError("read_into() needs a contiguous buffer")
        view = view.cast("B")
        length = min(view.nbytes, max(entry.size - at, 0), MAX_TRANSFER)
        target = (ctypes.c_char * length).from_buffer(view) if length else None
        got = self._read(key, entry, at, target, length)
        return got if got >= 0 else 0

    def open_entry(self, key: EntryKey) -> "EntryFile":
        """The entry as a binary file object open for reading (read, readinto, seek, tell),
        for reading a large entry in parts. Every read checks the archive as read() does."""
        return EntryFile(self, self.entry(key))

    def _read(self, key: EntryKey, entry: Entry, at: int, buffer: object, length: int) -> int:
        """Reads into a C buffer: the byte count, or -(index + 1) when a read by name found an
        entry in a new directory that no longer fits the buffer."""
        handle = self._require_open()
        got: int = host().podkit_read(handle, entry.index, at, buffer, length)
        if got == ERR_CHANGED and isinstance(key, str):
            index = ctypes.c_int32(-1)
            got = host().podkit_read_named(
                handle, _key_bytes(entry.name), at, buffer, length, ctypes.byref(index)
            )
            if got < 0:
                _raise_host(handle, got, f"{self._shown}: {_shown_name(entry.name)}")
            self._load_directory()
            if index.value >= 0 and self._entries[index.value].size - at > length:
                return -index.value - 1
            return got
        if got < 0:
            _raise_host(handle, got, f"{self._shown}: {_shown_name(entry.name)}")
        return got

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
        _check(
            lib().PODSAVEENTRY(raw, entry.index),
            f"{self._shown}: {_shown_name(entry.name)} -> {_shown_path(target)}",
        )

    def extract_all(self, folder: PathLike, pattern: str = "**") -> list[Path]:
        """Writes every entry the pattern names (all of them by default) to a file below the
        folder, under the tool's safe names: folders from the entry's name, nothing above the
        folder, and two entries that would meet on one file kept apart (the one that lost its
        name gets ``~INDEX``). Existing files are overwritten; nothing is written through a
        link. Returns the files written, in archive order. A pattern that names no entry
        raises NoSuchEntry."""
        if not isinstance(pattern, str):
            raise TypeError(f"a pattern is a str, not {type(pattern).__name__}")
        if isinstance(folder, (bytes, bytearray)) or not isinstance(folder, (str, os.PathLike)):
            raise TypeError(f"a folder is a str or os.PathLike, not {type(folder).__name__}")
        handle = self._require_open()
        base = Path(folder)
        count = host().podkit_extract_plan(handle, _key_bytes(pattern), 1 if os.name == "nt" else 0)
        if count < 0:
            _raise_host(handle, count, self._shown)
        plan: list[tuple[int, list[str]]] = []
        index = ctypes.c_int32(-1)
        for number in range(count):
            target = host().podkit_extract_target_at(handle, number, ctypes.byref(index))
            plan.append((index.value, os.fsdecode(target).split("/")))
        written: list[Path] = []
        for entry_index, parts in plan:
            path = base.joinpath(*parts)
            below = base
            for part in parts:
                below = below / part
                if below.is_symlink():
                    raise PodError(
                        ERR_OPEN,
                        f"{_shown_path(below)}",
                        "a link: nothing is extracted through it",
                    )
            self.extract(entry_index, path)
            written.append(path)
        return written

    def replace(self, key: EntryKey, data: Union[Data, PathLike]) -> None:
        """Gives the entry new data: bytes, bytearray or memoryview, or the contents of the
        file at a path (a str or os.PathLike; a str is always a path, never the data). The
        former data stay in the archive behind a backup record, so restore() can bring them
        back. A missing file raises FileNotFoundError naming it."""
        entry = self.entry(key)
        handle = self._require_open()
        context = f"{self._shown}: {_shown_name(entry.name)}"
        source: Optional[str] = None
        if isinstance(data, (bytes, bytearray, memoryview)):
            buffer, length = _c_buffer(data)
            code = host().podkit_replace(handle, entry.index, buffer, length)
        else:
            source = _source_path(data, f"{context} <- ", "replacement's path")
            raw = _path_argument(source)
            if os.path.isfile(source) and os.path.getsize(source) == 0:
                # The library cannot read an empty file; an empty replacement is a reservation
                # of no bytes.
                code = host().podkit_replace(handle, entry.index, None, 0)
            else:
                code = host().podkit_replace_from_file(handle, entry.index, raw)
                context = f"{context} <- {_shown_path(source)}"
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, context, source)

    def restore(self, key: EntryKey) -> bool:
        """Undoes the entry's last replacement: True when it was restored, False when there was
        nothing to restore."""
        entry = self.entry(key)
        handle = self._require_open()
        code = host().podkit_restore(handle, entry.index)
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, f"{self._shown}: {_shown_name(entry.name)}")
        return bool(code == 1)

    def restore_all(self) -> list[Entry]:
        """Undoes every replacement of every entry, back to each one's first data: the entries
        that changed, in archive order."""
        restored: list[Entry] = []
        for entry in self.entries:
            changed = False
            while self.restore(entry.index):
                changed = True
            if changed:
                restored.append(self._entries[entry.index])
        return restored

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
            _raise_host(handle, count, f"{self._shown}: {_shown_name(entry.name)}")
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
        result = _check(lib().PODSETPALETTE(entry.index), f"{self._shown}: {_shown_name(entry.name)}")
        if result != PALETTE_SIZE:
            raise PodError(ERR_READ, f"{self._shown}: {_shown_name(entry.name)} ends past the archive")

    def picture(
        self,
        key: EntryKey,
        palette: Optional[PaletteSource] = None,
        width: Optional[int] = None,
    ) -> Picture:
        """The raw picture entry's pixels and the palette they are shown with.

        Without a palette it is chosen as the tool chooses it: the palette entry named after the
        picture in its folder (.ACT or .PAL), else the only one of its folder, else the
        archive's first (``Picture.palette_name`` says which); an archive without a palette
        entry raises NoSuchEntry. A palette given (768 bytes, or a palette entry) is also set
        as the library's, as set_palette() does. The width and height are the library's for
        the entry's size, unless ``width`` is given (the height is then the whole rows that
        fit)."""
        entry = self.entry(key)
        handle = self._require_open()
        if width is None:
            columns, rows = self._picture_shape(entry)
        else:
            if isinstance(width, bool) or not isinstance(width, int):
                raise TypeError(f"a width is an int, not {type(width).__name__}")
            if width <= 0:
                raise ValueError(f"a width must be positive, not {width}")
            columns, rows = width, max(entry.size, 0) // width
        if palette is not None:
            self.set_palette(palette)  # as before: a palette given stays the library's
        colours, palette_name = self._palette_colours(entry, palette)
        count = columns * rows
        pixels = self.read(entry) if count else b""
        if len(pixels) > count:
            pixels = pixels[:count]
        return Picture(columns, rows, pixels, colours, palette_name)

    def _palette_colours(
        self, entry: Entry, palette: Optional[PaletteSource]
    ) -> tuple[bytes, Optional[str]]:
        """The 768 bytes of the palette a picture is shown with, and the palette entry's name
        (None for colours given as bytes): the tool's rule when none is given."""
        if isinstance(palette, (bytes, bytearray, memoryview)):
            colours = bytes(palette)
            if len(colours) != PALETTE_SIZE:
                raise ValueError(f"a palette has {PALETTE_SIZE} bytes, not {len(colours)}")
            return colours, None
        if palette is None:
            handle = self._require_open()
            chosen: int = host().podkit_palette_for(handle, entry.index, None)
            if chosen < 0:
                raise NoSuchEntry(
                    ERR_RANGE,
                    f"{self._shown}: no palette entry (an entry of exactly 768 bytes); "
                    "give one with palette=",
                )
            palette_entry = self._entries[chosen]
        else:
            palette_entry = self.entry(palette)
        colours = self.read(palette_entry)
        if len(colours) != PALETTE_SIZE:
            raise PodError(
                ERR_READ,
                f"{self._shown}: {_shown_name(palette_entry.name)}",
                f"a palette has {PALETTE_SIZE} bytes, this one {len(colours)}",
            )
        return colours, palette_entry.name

    def _picture_shape(self, entry: Entry) -> tuple[int, int]:
        """The library's width and height for a raw picture of the entry's size, asked once for
        each size (it depends on the size alone)."""
        shape = _picture_shapes.get(entry.size)
        if shape is None:
            handle = self._require_open()
            width, height = ctypes.c_int32(0), ctypes.c_int32(0)
            code = host().podkit_picture_size(handle, entry.index, ctypes.byref(width), ctypes.byref(height))
            if code < 0:
                _raise_host(handle, code, f"{self._shown}: {_shown_name(entry.name)}")
            shape = (width.value, height.value)
            _picture_shapes[entry.size] = shape
        return shape

    def save_bmp(self, key: EntryKey, path: PathLike) -> None:
        """Saves the raw picture entry as an 8-bit BMP file with the library's palette."""
        entry = self.entry(key)
        self._use()
        _check(
            lib().PODSAVEPIC(_path_argument(path), entry.index),
            f"{self._shown}: {_shown_name(entry.name)} -> {_shown_path(path)}",
        )

    def import_picture(
        self,
        key: EntryKey,
        path: PathLike,
        dither: bool = False,
        palette: Optional[PaletteSource] = None,
    ) -> str:
        """Replaces the raw picture entry with a PNG (any colour type) or BMP (1 to 32 bits)
        file of its width and height, as the tool's import does; undoable with restore(). The
        colours are fitted to the palette (chosen by the tool's rule when none is given, as
        picture() does), which becomes the library's palette: a picture with its own table of
        256 colours or fewer keeps its indices, another gets each pixel's nearest palette
        colour, or with ``dither`` Floyd-Steinberg dithering. Returns how: "own", "nearest"
        or "dithered"."""
        entry = self.entry(key)
        handle = self._require_open()
        context = f"{self._shown}: {_shown_name(entry.name)}"
        source = _source_path(path, f"{context} <- ", "picture's path")
        colours, _ = self._palette_colours(entry, palette)
        how = ctypes.c_int32(-1)
        code = host().podkit_import_picture(
            handle, entry.index, _path_argument(source), colours, 1 if dither else 0,
            ctypes.byref(how),
        )
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, f"{context} <- {_shown_path(source)}", source)
        return ("own", "nearest", "dithered")[how.value] if 0 <= how.value < 3 else "own"

    def import_bmp(self, key: EntryKey, path: PathLike) -> None:
        """Replaces the raw picture entry with an 8-bit BMP file of the same dimensions, its
        colours fitted to the library's palette; undoable with restore()."""
        entry = self.entry(key)
        handle = self._require_open()
        code = host().podkit_import_bmp(handle, entry.index, _path_argument(path))
        self._load_directory()
        if code < 0:
            _raise_host(handle, code, f"{self._shown}: {_shown_name(entry.name)} <- {_shown_path(path)}")

    # --- sound ----------------------------------------------------------------------------

    def play(self, key: EntryKey) -> bool:
        """Starts playing the sound entry (a WAVE file) and returns at once: True when it
        started, False when it did not (not a playable sound, or no audio device). A new sound
        stops the one before it; sound_playing() tells whether one plays."""
        entry = self.entry(key)
        self._use()
        started: int = lib().PODSHOWWAV(entry.index)
        if started < -1:  # -1 is "started", the codes start at -2
            raise PodError(started, f"{self._shown}: {_shown_name(entry.name)}")
        return started == -1

    # --- inside ---------------------------------------------------------------------------

    def _require_open(self) -> int:
        if self._handle is None:
            raise PodError(ERR_STATE, f"{self._shown}: closed")
        return self._handle

    @property
    def _shown(self) -> str:
        """The archive's path as messages show it."""
        return _shown_path(self.path)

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
        reference = ctypes.byref(info)
        entry_at = host().podkit_entry_at
        entries: list[Entry] = []
        by_name: dict[str, int] = {}
        by_stored: dict[str, int] = {}
        for index in range(host().podkit_entry_count(handle)):
            entry_at(handle, index, reference)
            name = _decode_name(info.name)
            entries.append(Entry(index, name, info.offset, info.size))
            by_name.setdefault(_fold(name), index)
            # A name that reads as an index is the index first, as the tool takes it.
            if name[:1] != "@" and not name.isdigit():
                by_stored.setdefault(name, index)
        self._entries = entries
        self._by_name = by_name
        self._by_stored = by_stored


class EntryFile(io.RawIOBase):
    """An entry open for reading as a binary file (Archive.open_entry()): read, readinto,
    seek and tell, each read checking the archive as Archive.read() does. It reads through
    its Archive, which must stay open."""

    def __init__(self, archive: Archive, entry: Entry) -> None:
        super().__init__()
        self._archive = archive
        self.entry = entry
        self.name = entry.name
        self._position = 0

    @property
    def size(self) -> int:
        return max(self.entry.size, 0)

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def tell(self) -> int:
        self._checkClosed()
        return self._position

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        self._checkClosed()
        if whence == io.SEEK_SET:
            position = offset
        elif whence == io.SEEK_CUR:
            position = self._position + offset
        elif whence == io.SEEK_END:
            position = self.size + offset
        else:
            raise ValueError(f"whence {whence}: SEEK_SET, SEEK_CUR or SEEK_END")
        if position < 0:
            raise ValueError(f"a negative position: {position}")
        self._position = position
        return position

    def readinto(self, buffer: "WriteableBuffer") -> int:
        self._checkClosed()
        got = self._archive.read_into(self.entry, buffer, self._position)
        self._position += got
        return got

    def read(self, size: Optional[int] = -1) -> bytes:
        self._checkClosed()
        left = max(self.size - self._position, 0)
        wanted = left if size is None or size < 0 else min(size, left)
        buffer = bytearray(wanted)
        got = self.readinto(buffer) if wanted else 0
        del buffer[got:]
        return bytes(buffer)

    def readall(self) -> bytes:
        return self.read()


# The library's picture shapes by entry size, as asked (Archive._picture_shape).
_picture_shapes: dict[int, tuple[int, int]] = {}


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
