"""The failure that nothing in the engine catches, and the text length that causes one."""

# Positions are 16-bit: a text this long cannot be walked.
MAX_TEXT = 32767


class RuntimeFailure(Exception):
    """A run-time failure: the host's call fails."""


def require_short(text, what):
    if len(text) >= MAX_TEXT:
        raise RuntimeFailure(f'{what} has {MAX_TEXT} characters or more')
    return text
