"""The exceptions ruduzu raises, within Python's own hierarchy: every failed call raises a
ruduzu.Error, which is an OSError; the failures Python has a class of its own for raise a
subclass that is that class too (a missing file a FileNotFoundError, a bad value a
ValueError)."""

import errno
import os


class Error(OSError):
    """A failed identify, load or save.

    status: the toolkit's status code (0 not recognised, negative for failures);
    name: its symbolic name ("STATUS_FILE_OPEN"); reason: what went wrong, in English
    (may be empty when the status says enough).
    """

    NOT_RECOGNISED = 0  # the status of a file that is not an EPS file ruduzu serves

    def __init__(self, status, name, reason, text=None):
        super().__init__(text or f"status {status} ({name})" + (f": {reason}" if reason else ""))
        self.status = status
        self.name = name
        self.reason = reason
        self.errno = self._errno

    _errno = None  # the subclasses of OSError's own subclasses say theirs

    def __reduce__(self):
        # Pickled whole (a process pool, a cluster's worker hands it back): the class and
        # every field, not only the text.
        return (type(self), (self.status, self.name, self.reason, str(self)))


class FileMissingError(Error, FileNotFoundError):
    """An input, or an output's folder, that does not exist."""

    _errno = errno.ENOENT


class FolderGivenError(Error, IsADirectoryError):
    """A folder given where a file was asked for."""

    _errno = errno.EISDIR


class AccessDeniedError(Error, PermissionError):
    """A file or folder that the system does not let this process read or write."""

    _errno = errno.EACCES


class InvalidValueError(Error, ValueError):
    """An option, a name or an argument of a value the call cannot take
    (status -13, STATUS_INVALID_PARAMETER)."""


class FallbackWarning(UserWarning):
    """A load took a fallback road (a preview after a failed rendering, or a rendering where
    the module's own reading failed); the message says which and why. strict=True refuses
    fallbacks instead."""


_STATUS_INVALID_PARAMETER = -13
_FILE_STATUSES = (-10, -14)  # STATUS_FILE_OPEN, STATUS_FILE_CREATE


def _error_class(status, reason):
    # The reasons are the library's own words (a contract, as the tool's are), or end in the
    # system's words for its error number.
    if status == _STATUS_INVALID_PARAMETER:
        return InvalidValueError
    if status in _FILE_STATUSES:
        if reason == "no such file" or reason.endswith(os.strerror(errno.ENOENT)):
            return FileMissingError
        if reason == "is a directory" or reason.endswith(os.strerror(errno.EISDIR)):
            return FolderGivenError
        if reason.endswith(os.strerror(errno.EACCES)):
            return AccessDeniedError
    return Error


def error_for(status, name, reason, text=None):
    """The exception of a failed call: a ruduzu.Error of the class its failure reads as."""
    return _error_class(status, reason)(status, name, reason, text)
