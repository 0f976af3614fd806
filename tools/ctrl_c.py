"""How every tool ends on Ctrl-C: one short line on standard error and the end of a process
stopped by SIGINT (status 130 in the shell), never a KeyboardInterrupt traceback."""

import os
import signal
import sys


def end_quietly_on_ctrl_c(name=None, say=True):
    """Makes a KeyboardInterrupt that nothing catches print "NAME: interrupted" (NAME: the
    script's file name by default; nothing when `say` is false, for a child process whose parent
    speaks) and end the process by SIGINT, as cat ends. Called before the tool imports anything
    slow, so that an interrupt during an import ends it the same way. The interrupt still
    travels up as an exception first, so `with` blocks and subprocess.run clean up on its way."""
    name = name or os.path.basename(sys.argv[0])
    previous = sys.excepthook

    def on_uncaught(kind, value, traceback):
        if not issubclass(kind, KeyboardInterrupt):
            previous(kind, value, traceback)
            return
        # Ctrl-C pressed again now would interrupt this function itself.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        if say:
            # Straight to the file: the stream may hold text half-written when the signal came.
            os.write(2, f"{name}: interrupted\n".encode())
        # The shell that started the tool learns that it was interrupted, and a loop around it
        # stops, only when the process ends by the signal itself.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGINT)
        os._exit(130)  # SIGINT blocked: the same status

    sys.excepthook = on_uncaught
