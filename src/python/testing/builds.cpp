// Probes of the values that the process builds on first use: a build can be held at its start,
// whatever thread makes it, so that a test forks while it is under way; and the values that no
// public function reaches on its own can be asked for by name.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/document/box_repair.h"
#include "core/document/page_tree.h"
#include "core/font/font_products.h"
#include "core/interp/font_table.h"
#include "core/layout/types/char_style.h"
#include "core/layout/types/graphics.h"
#include "core/layout/types/textline.h"
#include "core/model/color_space.h"
#include "core/model/shared_dict.h"
#include "core/model/shared_value.h"
#include "core/utils/built_once.h"
#include "python/testing/testing.h"
#include "python/values/awaited_return.h"

namespace kordune::python::testing {
namespace {

using namespace std::chrono_literals;

// A held build gives up past this, should the test never release it.
constexpr auto kLongestHold = 60s;

// Which build to hold, in which process; written only while no hook is set.
char g_held_name[128];
std::atomic<pid_t> g_holding_process{0};
std::atomic<bool> g_held{false};
std::atomic<bool> g_released{false};

// Holds the first build of the named value made in the process that asked for it (a child
// forked meanwhile builds it without waiting). A thread holding the interpreter lock lets it go
// meanwhile, so that the test can fork.
void hold_build(const char* name) noexcept {
  if (getpid() != g_holding_process.load() || std::strcmp(name, g_held_name) != 0) return;
  if (g_held.exchange(true)) return;
  PyThreadState* saved = PyGILState_Check() ? PyEval_SaveThread() : nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kLongestHold;
  while (!g_released.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  if (saved != nullptr) PyEval_RestoreThread(saved);
}

void hold_first_build(const std::string& name) {
  if (name.size() >= sizeof(g_held_name)) throw py::value_error("name too long");
  BuiltOnceCell::while_building_for_tests.store(nullptr);
  std::memcpy(g_held_name, name.c_str(), name.size() + 1);
  g_held.store(false);
  g_released.store(false);
  g_holding_process.store(getpid());
  BuiltOnceCell::while_building_for_tests.store(&hold_build);
}

// Whether the build is held now, waiting at most `seconds` for it.
bool build_held(double seconds) {
  py::gil_scoped_release unlocked;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!g_held.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  return g_held.load();
}

void release_builds() {
  BuiltOnceCell::while_building_for_tests.store(nullptr);
  g_released.store(true);
}

// What the named value holds, in a few words, for the values that no public function reaches
// on its own; asking for it builds it if this is its first use.
py::object process_value(const std::string& name) {
  if (name == "predefined colour spaces") {
    return py::int_(lookup_predefined_colorspace("DeviceCMYK")->ncomponents);
  }
  if (name == "empty shared value") {
    return py::make_tuple(SharedValue<std::string>().get().size(),
                          SharedValue<std::vector<double>>().get().size());
  }
  if (name == "empty shared dictionary") return py::int_(SharedDict().size());
  if (name == "empty font table") return py::int_(FontTable().size());
  if (name == "empty text line") return py::int_(LineElements().size());
  if (name == "empty dash array") return py::int_(DashArray().values().size());
  if (name == "empty character style") return py::str(empty_char_style()->fontname);
  if (name == "absent inherited value") {
    return py::bool_(InheritedNode::from_dict(nullptr, Dict())->lookup("Annots") == nullptr);
  }
  if (name == "JIS Unicode map") return py::bool_(shared_jis_unicode_map() != nullptr);
  if (name == "C locale") {
    return py::str(reorder_box_content("100.5 200.75 0.5 0.25").value_or("none"));
  }
  if (name == "awaited returns") {
    AwaitedReturn awaited = AwaitedReturn::expect();
    const bool counted = awaited.counted();
    awaited.reset();
    return py::bool_(counted);
  }
  throw py::value_error("no such value: " + name);
}

}  // namespace

void add_build_hooks(py::module_& hooks) {
  hooks.def("hold_first_build", &hold_first_build, py::arg("name"));
  hooks.def("build_held", &build_held, py::arg("seconds"));
  hooks.def("release_builds", &release_builds);
  hooks.def("process_value", &process_value, py::arg("name"));
}

}  // namespace kordune::python::testing
