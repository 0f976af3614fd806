"""How the tools write to standard output and end: a reader that closes the pipe (`| head`) ends
a tool quietly, as it ends cat (status 141); any other write that fails (a full disk, standard
output closed) ends it with one line "NAME: cannot write to standard output: CAUSE" and status 1,
never a traceback nor Python's "Exception ignored" at exit. Standard output holds what the tool
writes there alone, also when standard error is closed: its messages are then dropped."""

import os
import signal
import sys

from ctrl_c import end_at_once_on_ctrl_c


class WriteFailed(Exception):
    """Standard output did not take what was written; the message is the cause."""


def hold_closed_standard_error():
    """When the tool was started with standard error closed (`2>&-`), its messages go nowhere:
    Python's print(file=sys.stderr) would write them to standard output, among the text, since
    sys.stderr is then None. Descriptor 2 is held on /dev/null too, so that no file the tool
    opens takes its place (a child process, or a message, would write into that file)."""
    if sys.stderr is not None:
        return
    try:
        os.fstat(2)
    except OSError:
        null = os.open(os.devnull, os.O_WRONLY)
        if null != 2:
            os.dup2(null, 2)
            os.close(null)
    sys.stderr = open(os.devnull, "w")


def quiet_on_closed_pipe():
    """Ends the process at once, as cat does, when what it writes goes to a pipe whose reader
    has gone (`tool | head -1`), instead of a BrokenPipeError traceback. The disposition is set
    here because the tool may be started with SIGPIPE ignored (Python ignores it by default)."""
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)


def stream():
    """sys.stdout; WriteFailed when the tool was started with standard output closed."""
    if sys.stdout is None:
        raise WriteFailed("it is closed")
    return sys.stdout


def failed(error):
    return WriteFailed(error.strerror or str(error))


def line(text):
    """Writes one line of text (the encoding is the locale's, as print's)."""
    try:
        stream().write(text + "\n")
    except OSError as error:
        raise failed(error) from None


def write_bytes(data):
    """Writes bytes as they are (after what `line` wrote)."""
    out = stream()
    try:
        out.flush()
        out.buffer.write(data)
    except OSError as error:
        raise failed(error) from None


def flush():
    """Sends what is buffered on; nothing to do when standard output is closed and nothing was
    written."""
    if sys.stdout is None:
        return
    try:
        sys.stdout.flush()
    except OSError as error:
        raise failed(error) from None


def drop_what_is_buffered():
    """What standard output did not take is not tried again as Python shuts down."""
    if sys.stdout is not None:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, sys.stdout.fileno())
        os.close(null)


def run(main, name=None, say_interrupted=True):
    """Runs main(), the tool's work, and ends the process with the status it returns (or that
    argparse's exit gives), once standard output has taken everything."""
    name = name or os.path.basename(sys.argv[0])
    hold_closed_standard_error()
    quiet_on_closed_pipe()
    try:
        try:
            status = main()
        except SystemExit as end:  # argparse after --help or a usage error
            status = end.code
        flush()
    except WriteFailed as error:
        drop_what_is_buffered()
        try:
            print(f"{name}: cannot write to standard output: {error}", file=sys.stderr,
                  flush=True)
        except OSError:
            pass  # standard error fails too: the status still says it
        status = 1
    end_at_once_on_ctrl_c(name, say_interrupted)
    sys.exit(status)
