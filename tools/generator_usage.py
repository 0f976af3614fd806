"""The command line of the build's code generators: a fixed number of words. Any other number is
a usage error, as for every tool: the reason on one line, then the usage line of the generator's
docstring, and status 2."""
import os
import sys


def check_word_count(doc, wanted):
    """Ends the generator as a usage error unless it was given `wanted` words."""
    given = len(sys.argv) - 1
    if given == wanted:
        return
    name = os.path.basename(sys.argv[0])
    usage = next(line for line in doc.splitlines() if line.lower().startswith("usage:"))
    plural = "s" if wanted > 1 else ""
    sys.stderr.write(f"{name}: expected {wanted} argument{plural}, got {given}\n"
                     f"usage: {usage.split(':', 1)[1].strip()}\n")
    sys.exit(2)
