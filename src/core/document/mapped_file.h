// Read-only memory maps of files. The map is the owner of the SharedBytes it gives: the file's
// bytes stay mapped until the last slice of them is released.
//
// A mapped file that another process truncates while it is mapped would make reads past its new
// end raise SIGBUS. Every map made here is registered with a SIGBUS handler that replaces such a
// vanished page with a page of zeros, so the reader sees zero bytes instead of the process dying,
// and marks the map as changed: what was read from it is no longer the file, and the readers
// ask the mark (MapChangeWatch) before they hand on what they read. The mark belongs to the map
// and stays as long as it does; other maps are not affected.
// What this cannot guarantee: the bytes of a file rewritten in place while mapped change under
// the reader (the document then reads mixed contents, handled like any damaged file), and a map
// made while the fixed table of guarded maps is full is read into memory instead of mapped.
#pragma once

#include <atomic>
#include <string>

#include "core/model/shared_bytes.h"
#include "core/result.h"

namespace kordune {

// Whether a read of one guarded map found its file shorter than when it was mapped. Borrows the
// map's guard: valid while the map lives (any holder of its bytes keeps it). A watch over bytes
// that are no guarded map never fires.
class MapChangeWatch {
 public:
  MapChangeWatch() = default;
  explicit MapChangeWatch(const std::atomic<bool>* mark) : mark_(mark) {}

  bool changed() const { return mark_ != nullptr && mark_->load(std::memory_order_acquire); }

 private:
  const std::atomic<bool>* mark_ = nullptr;
};

// The watch of the guarded map that holds `bytes` (a slice of it does as well).
MapChangeWatch watch_map_changes(const SharedBytes& bytes);

// Io "the file changed while it was read": what a reader of a changed map reports.
PdfError file_changed_error();

// Which step of mapping a file failed.
enum class MapStep { Open, Map };

// Maps the whole file read-only. An empty file gives empty bytes. On failure the error is an Io
// error with the system's text, and `failed_step` (when given) says which step failed.
Result<SharedBytes> map_file_readonly(const std::string& path, MapStep* failed_step = nullptr);

}  // namespace kordune
