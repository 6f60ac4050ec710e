# Type stubs of ruduzu: what info, load, load_to_file and save take and give. The keywords
# are LoadOptions, the library's table of settings (a test holds them to it).
import os
from typing import Any, Callable, Literal, Optional, Protocol, Sequence, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt
from typing_extensions import Unpack

__version__: str
STANDARD_INPUT_LIMIT: int

StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
class BinaryReadable(Protocol):
    def read(self, size: int = ..., /) -> bytes: ...

class BinaryWritable(Protocol):
    def write(self, data: bytes, /) -> Optional[int]: ...

# A path, the file's bytes (bytes, bytearray, memoryview, a NumPy array, any buffer) or a
# binary file object.
Input = Union[StrPath, bytearray, memoryview, npt.NDArray[Any], BinaryReadable]
Output = Union[StrPath, BinaryWritable]
Format = Literal["png", "jpeg", "tiff", "pgm", "ppm", "pbm"]

class Error(OSError):
    NOT_RECOGNISED: int
    status: int
    name: str
    reason: str
    def __init__(self, status: int, name: str, reason: str, text: Optional[str] = ...) -> None: ...

class FileMissingError(Error, FileNotFoundError): ...
class FolderGivenError(Error, IsADirectoryError): ...
class AccessDeniedError(Error, PermissionError): ...
class InvalidValueError(Error, ValueError): ...
class FallbackWarning(UserWarning): ...

class LoadOptions(TypedDict, total=False):
    size: Tuple[Optional[int], Optional[int]]
    skip_postscript: bool
    strict: bool
    resolution: Union[float, Literal["native"]]
    resolution_x: float
    resolution_y: float
    native_resolution: bool
    fit_width: int
    fit_height: int
    transparent: bool
    antialias: Literal["none", "text", "graphics", "all"]
    crop: Literal["box", "page", "whole-box"]
    buffer_size: int
    keep_alpha: bool
    jpeg_quality: int
    tiff_compression: Literal["none", "lzw", "deflate"]
    png_level: int
    colour: bool
    preview: Literal["none", "tiff"]
    max_pixels: int
    postscript_seconds: int
    tiff_seconds: int
    wmf_seconds: int
    save_input_seconds: int
    renderer_folder_bytes: int
    renderer_memory: int

def info(path: Input, **options: Unpack[LoadOptions]) -> dict[str, Any]: ...
def load(path: Input, *, progress: Optional[Callable[[int, int], object]] = ...,
         **options: Unpack[LoadOptions]) -> npt.NDArray[np.uint8]: ...
def load_to_file(path: Input, output: Output, format: Optional[Format] = ..., *,
                 progress: Optional[Callable[[int, int], object]] = ...,
                 **options: Unpack[LoadOptions]) -> None: ...
def save(array: Union[npt.NDArray[np.uint8], Sequence[Any]], path: Output, *,
         colour: bool = ..., preview: Literal["none", "tiff"] = ...) -> None: ...
def warn_fallbacks(fallbacks: Sequence[str]) -> None: ...
