"""Loading the podkit C library and declaring the exports this package calls."""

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
else:
    handle = ctypes.c_uint16
    _NAMES = ["libpodkit.so", "libpodkit.so.0", "libpodkit.dylib"]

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


def _load() -> ctypes.CDLL:
    errors = []
    for candidate in _candidates():
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
            continue
        for name, (result, arguments) in _SIGNATURES.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return library
    raise OSError(
        "the podkit library cannot be loaded (set PODKIT_LIBRARY to the path of libpodkit.so): "
        + "; ".join(errors)
    )


_library: Optional[ctypes.CDLL] = None


def lib() -> ctypes.CDLL:
    """The loaded library, loaded at the first call."""
    global _library
    if _library is None:
        _library = _load()
    return _library
