// Stops the page and table streams' threads before the interpreter finalises: a thread still
// running then could let go of a document whose bytes are borrowed from a Python buffer, and
// releasing that buffer needs the interpreter lock, which a finalising interpreter no longer
// hands out (the thread would be torn down mid-way).
#pragma once

namespace kordune::python {

// Registers, with Python's atexit, a function that cancels every live stream and waits for its
// threads with the interpreter lock released. Once per process.
void install_stream_shutdown();

}  // namespace kordune::python
