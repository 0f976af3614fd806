// Uses: values/, document/ (ImageWriter exports the PDFStream of an image).
// The Python class ImageWriter: one core image writer (an output directory and a file sequence)
// behind a lock.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image_writer.h"
#include "python/document/pdf_stream.h"
#include "python/registration.h"
#include "python/values/args.h"
#include "python/values/bound_class.h"
#include "python/values/errors.h"
#include "python/values/pdf_file.h"

namespace kordune::python {
namespace {

struct PyImageWriter {
  using bound_value_tag = BoundValueTag;
  explicit PyImageWriter(ImageWriter writer) : inner(std::move(writer)) {}
  std::mutex mutex;
  // Set when an export ended abnormally (an exception) while holding the lock.
  bool poisoned = false;
  ImageWriter inner;
};

// A PDFStream object (initialised), or TypeError naming the argument.
const PDFStream& stream_arg(py::handle value) {
  try {
    return value_of<PyPDFStream>(value).stream;
  } catch (py::builtin_exception& error) {
    raise_type(std::string("argument 'stream': ") + error.what());
  }
}

std::unique_ptr<PyImageWriter> make_writer(py::handle output_dir) {
  const std::string dir = fs_path_arg(output_dir, "output_dir");
  Result<ImageWriter> writer = ImageWriter::create(dir);
  if (!writer) raise_pdf_error("Failed to create ImageWriter: ", writer.error());
  return std::make_unique<PyImageWriter>(std::move(*writer));
}

py::str export_image(py::handle self_obj, py::handle name_obj, py::handle stream_obj,
                     py::handle srcsize_obj, py::handle bits_obj, py::handle colorspace_obj) {
  PyImageWriter& self = value_of<PyImageWriter>(self_obj);
  const std::string name = arg<std::string>(name_obj, "name");
  const PDFStream& stream = stream_arg(stream_obj);
  ImageSrcSize srcsize;
  if (!srcsize_obj.is_none()) {
    const auto pair = arg<std::array<std::int32_t, 2>>(srcsize_obj, "srcsize");
    srcsize = ImageSrcSize{pair[0], pair[1]};
  }
  const auto bits = arg<std::int32_t>(bits_obj, "bits");
  const auto colorspace = colorspace_obj.is_none()
                              ? std::vector<std::string>()
                              : arg<std::vector<std::string>>(colorspace_obj, "colorspace");
  // The interpreter lock stays held for the export; the writer's lock orders the calls on this
  // object all the same.
  std::unique_lock lock(self.mutex);
  if (self.poisoned) {
    PyErr_SetString(PyExc_RuntimeError, "ImageWriter mutex poisoned");
    throw py::error_already_set();
  }
  Result<std::string> file;
  try {
    file = self.inner.export_image(name, stream, srcsize, bits, colorspace);
  } catch (...) {
    self.poisoned = true;
    throw;
  }
  lock.unlock();
  if (!file) raise_pdf_error("Failed to export image: ", file.error());
  return py::str(*file);
}

}  // namespace

void register_image(ModuleBuilder& builder) {
  py::class_<PyImageWriter> cls(builder.module(), "ImageWriter", "ImageWriter(output_dir)\n--\n\n");
  cls.def(py::init(&make_writer), "__init__(self, output_dir)\n--\n\n", py::arg("output_dir"));
  cls.def("export_image", &export_image,
          "export_image(self, name, stream, srcsize=None, bits=8, colorspace=None)\n--\n\n",
          py::arg("name"), py::arg("stream"), py::arg("srcsize") = py::none(),
          py::arg("bits") = 8, py::arg("colorspace") = py::none());
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
