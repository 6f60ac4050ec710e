"""The exception every failed call of ruduzu raises."""


class Error(Exception):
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


class FallbackWarning(UserWarning):
    """A load took a fallback road (a preview after a failed rendering, or a rendering where
    the module's own reading failed); the message says which and why. strict=True refuses
    fallbacks instead."""
