"""How every tool ends on Ctrl-C: one short line on standard error and the end of a process
stopped by SIGINT (status 130 in the shell), never a KeyboardInterrupt traceback.

Each tool hands uncaught exceptions to `uncaught` from its very first statements, before it
imports anything (this module included), so that Ctrl-C during its imports ends it the same way:

    import sys  # first: ...
    if __name__ == "__main__":
        sys.excepthook = lambda *error: __import__("ctrl_c").uncaught(*error)

Neither statement gives Python a moment to raise the interrupt before the hook is in place, and
the command's file holds little else (its code is in NAME_code.py), so that Python, which
compiles the whole file before it runs its first line, is soon there.
"""

import os
import signal
import sys


def uncaught(kind, value, traceback, name=None, say=True):
    """The hook for an exception that nothing caught: a KeyboardInterrupt prints "NAME:
    interrupted" (NAME: the script's file name by default; nothing when `say` is false, for a
    child process whose parent speaks) and ends the process by SIGINT, as cat ends; any other
    exception is shown as Python shows it. The interrupt still travels up as an exception first,
    so `with` blocks and subprocess.run clean up on its way."""
    if not interrupted(value):
        sys.__excepthook__(kind, value, traceback)
        return
    end_interrupted(name, say)


def interrupted(error):
    """Whether `error` is a KeyboardInterrupt, or an error raised while one was being handled:
    code that cleans up as an interrupt passes may fail itself (argparse's does when the
    interrupt comes before it has saved what it restores), and the interrupt is still the cause.
    """
    seen = set()
    while error is not None and id(error) not in seen:
        if isinstance(error, KeyboardInterrupt):
            return True
        seen.add(id(error))
        error = error.__context__
    return False


def end_interrupted(name=None, say=True):
    """Says "NAME: interrupted" (unless `say` is false) and ends the process by SIGINT."""
    # Ctrl-C pressed again now would interrupt this function itself.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if say:
        # Straight to the file: the stream may hold text half-written when the signal came.
        try:
            os.write(2, f"{name or os.path.basename(sys.argv[0])}: interrupted\n".encode())
        except OSError:
            pass  # standard error is closed: the status still says it
    # The shell that started the tool learns that it was interrupted, and a loop around it
    # stops, only when the process ends by the signal itself.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    os.kill(os.getpid(), signal.SIGINT)
    os._exit(130)  # SIGINT blocked: the same status


def end_at_once_on_ctrl_c(name=None, say=True):
    """From now on, Ctrl-C ends the process at once, with the same line and status, rather than
    as an exception: for the tool's last steps, once its work is done (Python's own shutdown
    would show an interrupt there as "Exception ignored"). Nothing changes where SIGINT is
    ignored (a background job)."""
    if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        signal.signal(signal.SIGINT, lambda number, frame: end_interrupted(name, say))
