// Uses: values/.
// The stand-alone codec functions, then the codec classes.
#include <array>
#include <cstdint>
#include <vector>

#include "core/codec/ascii85.h"
#include "core/codec/lzw.h"
#include "core/codec/runlength.h"
#include "python/codec/bytes.h"
#include "python/codec/classes.h"
#include "python/registration.h"
#include "python/values/args.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

using Args = PyObject* const*;
using Decoded = Result<std::vector<std::uint8_t>>;

// Needs the interpreter lock, since both exits create Python objects. The prefix goes in front of
// the codec's own message, as in "rldecode failed: " plus the error text. An empty result gives
// empty bytes, even where data() is null, because the size passed is 0.
py::object decoded_bytes(const Decoded& decoded, const char* failure) {
  if (!decoded) raise_value(failure + decoded.error().message());
  return py::bytes(reinterpret_cast<const char*>(decoded->data()), decoded->size());
}

// One-argument decoders: copy the bytes, then decode without the interpreter lock.
template <Decoded (*decode)(std::span<const std::uint8_t>)>
PyObject* decoder(const char* name, const char* failure, Args args, Py_ssize_t nargs,
                  PyObject* kwnames) {
  return guarded([&]() -> py::object {
    // Slots start null and the 1 below is the number of required arguments, so slots[0] is set
    // once binding has succeeded.
    std::array<PyObject*, 1> slots{};
    static constexpr const char* kNames[] = {"data"};
    bind_fast_args(name, args, nargs, kwnames, kNames, 1, slots);
    const std::vector<std::uint8_t> data = bytes_from_py(slots[0], name);
    // Declared outside the block so that it outlives the lock release: the closing brace takes the
    // lock back, and only then may decoded_bytes build its result or raise.
    Decoded decoded;
    {
      // The copy is ours and the codecs touch no Python object.
      WithoutInterpreterLock release;
      decoded = decode(data);
    }
    return decoded_bytes(decoded, failure);
  });
}

// A function passed as a template argument must have exactly the parameter's type, so each core
// codec gets a wrapper with the one signature that decoder() accepts.
Decoded run_ascii85(std::span<const std::uint8_t> d) { return ascii85decode(d); }
Decoded run_asciihex(std::span<const std::uint8_t> d) { return asciihexdecode(d); }
Decoded run_lzw(std::span<const std::uint8_t> d) { return lzwdecode(d); }
Decoded run_rl(std::span<const std::uint8_t> d) { return rldecode(d); }

PyObject* py_ascii85decode(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return decoder<run_ascii85>("ascii85decode", "ascii85decode failed: ", args, nargs, kwnames);
}

PyObject* py_asciihexdecode(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return decoder<run_asciihex>("asciihexdecode", "asciihexdecode failed: ", args, nargs, kwnames);
}

PyObject* py_lzwdecode(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return decoder<run_lzw>("lzwdecode", "lzwdecode failed: ", args, nargs, kwnames);
}

PyObject* py_rldecode(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return decoder<run_rl>("rldecode", "rldecode failed: ", args, nargs, kwnames);
}

// Written out rather than built on decoder(), which binds a single argument. Its failures carry
// the same "lzwdecode failed: " prefix as the plain function.
PyObject* py_lzwdecode_with_earlychange(PyObject*, Args args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  return guarded([&]() -> py::object {
    std::array<PyObject*, 2> slots{};
    static constexpr const char* kNames[] = {"data", "early_change"};
    // Only `data` is required. An omitted early_change leaves slots[1] null and becomes 1, while
    // an explicit None is not null and goes through the integer conversion.
    bind_fast_args("lzwdecode_with_earlychange", args, nargs, kwnames, kNames, 1, slots);
    // early_change is converted first, so that its error wins over a bad `data`.
    const std::int32_t early_change =
        slots[1] ? arg<std::int32_t>(slots[1], "early_change") : 1;
    const std::vector<std::uint8_t> data = bytes_from_py(slots[0], "lzwdecode_with_earlychange");
    Decoded decoded;
    {
      WithoutInterpreterLock release;  // as in decoder()
      decoded = lzwdecode_with_earlychange(data, early_change);
    }
    return decoded_bytes(decoded, "lzwdecode failed: ");
  });
}

}  // namespace

// CPython takes the text before "--" as the signature that introspection shows. The early_change=1
// written there is not linked to the fallback in the function, so the two must be changed
// together.
void register_codec(ModuleBuilder& builder) {
  builder.def_fastcall("ascii85decode", py_ascii85decode, "ascii85decode(data)\n--\n\n");
  builder.def_fastcall("asciihexdecode", py_asciihexdecode, "asciihexdecode(data)\n--\n\n");
  builder.def_fastcall("lzwdecode", py_lzwdecode, "lzwdecode(data)\n--\n\n");
  builder.def_fastcall("lzwdecode_with_earlychange", py_lzwdecode_with_earlychange,
                       "lzwdecode_with_earlychange(data, early_change=1)\n--\n\n");
  builder.def_fastcall("rldecode", py_rldecode, "rldecode(data)\n--\n\n");
  add_arcfour_class(builder);
  add_ccitt_classes(builder);
}

}  // namespace kordune::python
