// ExtractOptions: the options every whole-document operation takes, and the page selection they
// make (build_page_order).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/api/page_numbers.h"
#include "core/layout/la_params.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

struct ExtractOptions {
  // Handed to the document opener, only where a driver opens the document itself.
  std::string password;
  // 0-based page indices to process; absent means every page, empty means none.
  std::optional<PageNumbers> page_numbers;
  // The largest number of selected pages to process; 0 means no limit.
  std::size_t maxpages = 0;
  // Passed to every resource manager; decides the object-cache capacity of a document a
  // driver opens.
  bool caching = true;
  // Absent means the LAParams defaults: the drivers always run the layout analysis.
  std::optional<LAParams> laparams;
};

// The layout parameters the drivers use: the options' own, else the defaults.
LAParams effective_laparams(const ExtractOptions& options);

// The object-cache capacity for a document a driver opens: 1024 objects, or 0 without caching.
std::size_t cache_capacity(bool caching);

// Which page numbers the options select, in document order: those in `page_numbers` (all when
// absent; duplicates and numbers past the last page play no part), at most `maxpages` of them.
class PageSelection {
 public:
  explicit PageSelection(const ExtractOptions& options);

  // Whether the item numbered `number` (a page or an error) is among the page numbers.
  bool listed(std::size_t number) const;
  // Whether `taken` selected pages already reach maxpages.
  bool full(std::size_t taken) const { return maxpages_ > 0 && taken >= maxpages_; }
  // No page numbered `number` or later can be listed.
  bool past_last(std::size_t number) const;
  // Whether some page numbered below `count` is listed.
  bool lists_below(std::size_t count) const;

 private:
  std::optional<PageNumbers> numbers_;
  std::size_t maxpages_;
};

// NoReadablePage when the options select pages the document declares but none of its pages can
// be read (PageIndex::lost_declared_pages): a whole-document call then fails instead of giving an
// empty result. A selection that names no declared page (page_numbers empty, or only numbers at
// or past a known /Count) passes.
Result<void> require_readable_pages(const PDFDocument& doc, const ExtractOptions& options);

// The page indices to process, ascending: the selection applied to the document's page index.
// Never fails.
std::vector<std::size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options);

}  // namespace kordune
