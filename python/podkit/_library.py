"""Loading the podkit C library and its host kit (libpodkit-host), and declaring the functions
this package calls."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from pathlib import Path
from typing import Optional

if sys.platform == "win32":
    # Windows handles are pointer-sized (podkit_handle in podkit.h).
    handle = ctypes.c_size_t
    _NAMES = ["podkit.dll", "libpodkit.dll"]
    _HOST_NAMES = ["podkit-host.dll", "libpodkit-host.dll"]
else:
    handle = ctypes.c_uint16
    _NAMES = ["libpodkit.so", "libpodkit.so.0", "libpodkit.dylib"]
    _HOST_NAMES = ["libpodkit-host.so", "libpodkit-host.so.0", "libpodkit-host.dylib"]

_i16 = ctypes.c_int16
_i32 = ctypes.c_int32
_str = ctypes.c_char_p
_ptr = ctypes.c_void_p

# name: (result, argument types), as podkit.h and host.h declare them.
_SIGNATURES = {
    "PODINITDIR": (_i16, [_str]),
    "PODFREEDIR": (_i16, []),
    "PODGETDIRENTRY": (_i16, [ctypes.POINTER(_i32), ctypes.POINTER(_i32), _i16]),
    "PODSAVEENTRY": (_i16, [_str, _i16]),
    "PODREPLACEENTRYDTA": (_i16, [_i16, _ptr, _i32]),
    "PODREPLACEENTRY": (_i16, [_str, _i16]),
    "PODRESTOREENTRY": (_i16, [_i16]),
    "PODSETPALETTE": (_i16, [_i16]),
    "PODSETMYPALETTE": (_i16, [_ptr]),
    "PODSAVEPIC": (_i16, [_str, _i16]),
    "PODREPLACEENTRYPIC": (_i16, [_str, _i16]),
    "PODSHOWWAV": (_i16, [_i16]),
    "FILEREADSTRING": (_i32, [_ptr, _i32, _i32, _str]),
    "NUMGETSHORT": (_i16, [_ptr, _i32]),
    "NUMGETLONG": (_i32, [_ptr, _i32]),
    "HOSTSOUNDPLAYING": (_i16, []),
    "HOSTRESULTTEXT": (_str, [_i32]),
    "HOSTARCHIVELOCK": (_i16, [_i16]),
    "HOSTARCHIVEUNLOCK": (_i16, []),
}

_i64 = ctypes.c_int64
NAME_SIZE = 32  # POD_NAME_SIZE of podkit.h


class EntryInfo(ctypes.Structure):
    """podkit_entry of hostkit.h."""

    _fields_ = [
        ("index", _i32),
        ("offset", _i32),
        ("size", _i32),
        ("name", ctypes.c_char * (NAME_SIZE + 1)),
    ]


class ReplacementInfo(ctypes.Structure):
    """podkit_replacement of hostkit.h."""

    _fields_ = [("record", _i32), ("offset", _i32), ("size", _i32), ("time", _i32)]


class FindingInfo(ctypes.Structure):
    """podkit_finding of hostkit.h."""

    _fields_ = [("entry", _i32), ("other", _i32), ("kind", _str), ("text", _str)]


_archive = ctypes.c_void_p  # podkit_archive*

# name: (result, argument types), as hostkit.h declares them.
_HOST_SIGNATURES = {
    "podkit_open": (_i32, [_str, ctypes.POINTER(_archive)]),
    "podkit_close": (None, [_archive]),
    "podkit_error_text": (_str, [_archive]),
    "podkit_system_error": (_i32, [_archive]),
    "podkit_check": (_i32, [_archive]),
    "podkit_reload": (_i32, [_archive]),
    "podkit_path": (_str, [_archive]),
    "podkit_comment": (_str, [_archive]),
    "podkit_entry_count": (_i32, [_archive]),
    "podkit_entry_at": (_i32, [_archive, _i32, ctypes.POINTER(EntryInfo)]),
    "podkit_find": (_i32, [_archive, _str]),
    "podkit_find_all": (_i32, [_archive, _str, ctypes.POINTER(_i32), _i32]),
    "podkit_read": (_i32, [_archive, _i32, _i32, _ptr, _i32]),
    "podkit_read_named": (_i32, [_archive, _str, _i32, _ptr, _i32, ctypes.POINTER(_i32)]),
    "podkit_use": (_i32, [_archive]),
    "podkit_replace": (_i32, [_archive, _i32, _ptr, _i32]),
    "podkit_replace_from_file": (_i32, [_archive, _i32, _str]),
    "podkit_import_bmp": (_i32, [_archive, _i32, _str]),
    "podkit_import_picture": (_i32, [_archive, _i32, _str, _ptr, _i32, ctypes.POINTER(_i32)]),
    "podkit_picture_size": (_i32, [_archive, _i32, ctypes.POINTER(_i32), ctypes.POINTER(_i32)]),
    "podkit_restore": (_i32, [_archive, _i32]),
    "podkit_history": (_i32, [_archive, _i32, ctypes.POINTER(ReplacementInfo), _i32]),
    "podkit_history_problem": (_str, [_archive]),
    "podkit_verify": (_i32, [_archive]),
    "podkit_finding_at": (_i32, [_archive, _i32, ctypes.POINTER(FindingInfo)]),
    "podkit_extract_plan": (_i32, [_archive, _str, _i32]),
    "podkit_extract_target_at": (_str, [_archive, _i32, ctypes.POINTER(_i32)]),
    "podkit_trailer_length": (_i64, [_archive]),
    "podkit_palette_for": (_i32, [_archive, _i32, ctypes.POINTER(_str)]),
    "podkit_printable": (_i32, [_str, ctypes.c_char_p, _i32]),
}


def _candidates() -> list[str]:
    """Where to look, in order: PODKIT_LIBRARY, the prefix this package is installed in, the
    system's search."""
    explicit = os.environ.get("PODKIT_LIBRARY")
    if explicit:
        # A path given on purpose is the only one tried: a silent fallback to another copy of
        # the library would hide a wrong setting.
        return [explicit]
    found: list[str] = []
    # PREFIX/lib/pythonX.Y/site-packages/podkit/_library.py -> PREFIX/lib (and PREFIX/bin for
    # Windows DLLs).
    package = Path(__file__).resolve().parent
    if len(package.parents) > 3:
        prefix = package.parents[3]
        for folder in (prefix / "lib", prefix / "bin"):
            found += [str(folder / name) for name in _NAMES if (folder / name).exists()]
    system = ctypes.util.find_library("podkit")
    found += [system] if system else []
    return found + _NAMES


def _host_candidates(library: ctypes.CDLL) -> list[str]:
    """Where to look for the host kit: PODKIT_HOST_LIBRARY, beside the library that was loaded,
    then where the library itself is looked for."""
    explicit = os.environ.get("PODKIT_HOST_LIBRARY")
    if explicit:
        return [explicit]
    found: list[str] = []
    loaded = getattr(library, "_name", "")
    if loaded and os.path.dirname(loaded):
        folder = Path(loaded).resolve().parent
        found += [str(folder / name) for name in _HOST_NAMES if (folder / name).exists()]
    package = Path(__file__).resolve().parent
    if len(package.parents) > 3:
        prefix = package.parents[3]
        for folder in (prefix / "lib", prefix / "bin"):
            found += [str(folder / name) for name in _HOST_NAMES if (folder / name).exists()]
    system = ctypes.util.find_library("podkit-host")
    found += [system] if system else []
    return found + _HOST_NAMES


def _open(
    candidates: list[str], signatures: dict[str, tuple[object, list[object]]], what: str
) -> ctypes.CDLL:
    errors = []
    for candidate in candidates:
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
            continue
        for name, (result, arguments) in signatures.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return library
    raise OSError(f"{what} cannot be loaded: " + "; ".join(errors))


_library: Optional[ctypes.CDLL] = None
_host: Optional[ctypes.CDLL] = None


def lib() -> ctypes.CDLL:
    """The loaded library, loaded at the first call."""
    global _library
    if _library is None:
        _library = _open(
            _candidates(),
            _SIGNATURES,  # type: ignore[arg-type]
            "the podkit library (set PODKIT_LIBRARY to the path of libpodkit.so)",
        )
    return _library


def host() -> ctypes.CDLL:
    """The loaded host kit (libpodkit-host), loaded at the first call, after the library so
    that both share its one loaded directory."""
    global _host
    if _host is None:
        _host = _open(
            _host_candidates(lib()),
            _HOST_SIGNATURES,  # type: ignore[arg-type]
            "the podkit host kit (set PODKIT_HOST_LIBRARY to the path of libpodkit-host.so)",
        )
    return _host
