// The device-independent part of the page interpreter: its drawing state, its resources and
// its operand stack. Operator handlers that need no device work on an InterpreterContext alone
// (ops/*.h); those that report to the device are members or templates over the interpreter.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/interp/font_table.h"
#include "core/interp/form_chain.h"
#include "core/interp/graphics_state_stack.h"
#include "core/interp/interp_limits.h"
#include "core/interp/operand_stack.h"
#include "core/interp/path_segment.h"
#include "core/interp/resource_names.h"
#include "core/model/dict.h"
#include "core/model/graphic_state.h"
#include "core/model/object.h"
#include "core/model/shared_dict.h"
#include "core/model/text_state.h"
#include "core/utils/geometry.h"
#include "core/utils/stop_flag.h"

namespace kordune {

class PDFCIDFont;
class PDFDocument;
class PDFResourceManager;

// XObject resource name to its stream: the document's own object when the resources name it by
// reference (shared by every page that draws it), else a copy.
using XObjectMap = std::unordered_map<std::string, std::shared_ptr<const PDFStream>>;

// An indirect XObject dictionary of the resources in force, once resolved: the object the
// reference gave (null when it did not resolve).
struct XObjectDictionary {
  bool resolved = false;
  std::shared_ptr<const PDFObject> object;
};

// The state a form XObject saves before it runs and restores afterwards.
struct InterpreterState {
  GraphicsStateStack gstack;
  Matrix ctm = Matrix::identity();
  PDFTextState textstate;
  PDFGraphicState graphicstate;
  std::vector<PathSegment> curpath;
  std::optional<Point> current_point;
  FontTable fontmap;
  SharedDict resources;
  // The XObjects content has named so far, each loaded from the resources when first named
  // (xobject_loading.h), and the names the XObject dictionary lists that gave none (a name it
  // does not list costs one lookup and is not remembered).
  XObjectMap xobjmap;
  std::unordered_set<std::string> unusable_xobjects;
  // The resources' XObject dictionary, when given by reference: resolved once, when content
  // first names an XObject, and kept while these resources are in force.
  XObjectDictionary xobject_dictionary;
  // Finds the resources' keys that content names spell with U+FFFD; fresh for new resources.
  ResourceNameIndex resource_names;
};

struct InterpreterContext {
  InterpreterContext(PDFResourceManager& manager, InterpreterLimits interp_limits)
      : rsrcmgr(&manager), limits(interp_limits) {}
  InterpreterContext(const InterpreterContext&) = delete;
  InterpreterContext& operator=(const InterpreterContext&) = delete;

  // Appends a segment to the current path, unless the path already holds
  // limits.max_path_segments segments.
  void append_segment(const PathSegment& segment) {
    if (state.curpath.size() < limits.max_path_segments) state.curpath.push_back(segment);
  }

  // Borrowed from the caller of the interpreter, which keeps it alive; no operator uses it.
  PDFResourceManager* rsrcmgr;
  InterpreterLimits limits;
  InterpreterState state;
  // Operands since the last operator; empty at the start of every run of a content stream.
  OperandStack operands;
  // Numbers the inline images; never reset, so names run on across forms and pages.
  std::size_t inline_image_id = 0;
  // The form XObjects being run, outermost first, and the budget of form runs (form_chain.h).
  FormChain xobj_stack;
  // The document of the page being run, borrowed; references resolve and streams decode
  // through it. Null when the page came without one.
  const PDFDocument* doc = nullptr;
  // Counts the tokens of every content stream run, forms included, and tells when the work
  // running on this thread was told to stop: the runs then end at once.
  StopPoll stop_poll;
};

}  // namespace kordune
