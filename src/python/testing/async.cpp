// Probes of the asynchronous page stream: a stream over scripted pages (with delays and
// errors, which real documents cannot give on demand), and the counts of its queue and threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/api/ordered_stream.h"
#include "core/api/stream_registry.h"
#include "python/api/async_page_stream.h"
#include "python/api/async_runtime.h"
#include "python/testing/testing.h"
#include "python/values/args.h"
#include "python/values/sequence_items.h"

namespace kordune::python::testing {
namespace {

// Scripted page jobs run so far (a dropped stream stops computing pages).
std::atomic<std::size_t> g_computed{0};

// One scripted page: after `delay` seconds on a worker, the empty page `pageid` or the error.
struct ScriptedPage {
  bool error = false;
  std::int32_t pageid = 0;
  std::string message;
  double delay = 0.0;
};

std::vector<ScriptedPage> script_from(py::handle script) {
  std::vector<ScriptedPage> pages;
  for_each_item(script, [&](py::handle item) {
    py::tuple entry = py::reinterpret_borrow<py::tuple>(item);
    ScriptedPage page;
    const std::string kind = arg<std::string>(entry[0], "kind");
    page.error = kind == "error";
    if (page.error) {
      page.message = arg<std::string>(entry[1], "message");
    } else {
      page.pageid = arg<std::int32_t>(entry[1], "pageid");
    }
    page.delay = entry.size() > 2 ? arg<double>(entry[2], "delay") : 0.0;
    pages.push_back(std::move(page));
  });
  return pages;
}

// An AsyncPageStream whose core stream computes the scripted pages on `threads` workers.
py::object scripted_page_stream(py::handle script, std::size_t threads) {
  auto pages = std::make_shared<const std::vector<ScriptedPage>>(script_from(script));
  std::vector<std::size_t> order(pages->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  PositionJob<LTPage> job = [pages](PageArena&, std::size_t position) -> Result<LTPage> {
    const ScriptedPage& page = (*pages)[position];
    g_computed.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::duration<double>(page.delay));
    if (page.error) return fail(PdfError::decode_error(page.message));
    return LTPage(page.pageid, {0, 0, 612, 792}, 0.0);
  };
  Result<PageStream> stream = start_ordered_stream<LTPage>(std::move(order), threads, job);
  if (!stream) raise_value(stream.error().message());
  return start_async_page_stream(std::move(*stream));
}

}  // namespace

void add_async_hooks(py::module_& hooks) {
  hooks.def("scripted_page_stream", &scripted_page_stream, py::arg("script"),
            py::arg("threads") = 1);
  hooks.def(
      "scripted_pages_computed",
      [](bool reset) { return reset ? g_computed.exchange(0) : g_computed.load(); },
      py::arg("reset") = false);
  // An awaitable that a thread of the run time settles with `value` only after `delay`
  // seconds: one that can still be under way at a fork.
  hooks.def(
      "runtime_future_after",
      [](double delay, py::object value) {
        return resolve_on_runtime(running_loop(), std::move(value),
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(delay)));
      },
      py::arg("delay"), py::arg("value"));
  hooks.def("async_stream_queued", &queued_pages, py::arg("stream"));
  hooks.def("live_stream_threads", [] { return StreamRegistry::instance().live_count(); });
  hooks.def("async_runtime_threads", &AsyncRuntime::started_threads);
  hooks.def("async_refs_left_unreleased", &LockedRef::left_unreleased);
}

}  // namespace kordune::python::testing
