"""The one exception of the package: bad input, naming the file and the reason."""


class CaptureError(ValueError):
    """A capture or saved report that cannot be read as it is; the message names the file and why."""
