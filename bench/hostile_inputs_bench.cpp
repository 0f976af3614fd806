// Small hostile files whose cost once grew faster than their hostile parameter; each case is
// run at three sizes, doubling, so the time ratios show the growth (expected: at most linear).
// Peak memory per size: run one size alone under /usr/bin/time -f %M with --benchmark_filter.
//   PrevChain/N          N incremental updates of one object each; every object is read.
//   BombObjectStreams/K  K object streams, each one dictionary followed by 64 MiB of zeros
//                        under two FlateDecode layers; every dictionary is read.
//   RepeatedBombPage/K   a page whose /Contents lists K times a stream that inflates past the
//                        decoded-stream limit; the page is interpreted.
//   XObjectNames/N/C     a page drawing N images named in an XObject dictionary given by
//                        reference, with the object cache on (C = 1) or off (C = 0); the
//                        page is interpreted. Off should cost about what on costs.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {

using kordune::PDFDocument;

// Objects written in order with a classic table, or (for updates) one table per object.
class Writer {
 public:
  Writer() : out_("%PDF-1.7\n") {}
  void object(std::uint32_t num, const std::string& body) {
    offsets_[num] = out_.size();
    out_ += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  void stream(std::uint32_t num, const std::string& dict, const std::string& data) {
    object(num, fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data));
  }
  std::string finish(const std::string& trailer) {
    const std::size_t xref = out_.size();
    const std::uint32_t size = offsets_.rbegin()->first + 1;
    out_ += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", size);
    for (std::uint32_t n = 1; n < size; ++n) {
      auto it = offsets_.find(n);
      out_ += it == offsets_.end() ? std::string("0000000000 00000 f\r\n")
                                   : fmt::format("{:010} 00000 n\r\n", it->second);
    }
    out_ += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer, xref);
    return out_;
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
  std::map<std::uint32_t, std::size_t> offsets_;
};

std::string deflated(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// zlib data for `prefix` followed by `megabytes` MiB of zeros, built without compressing the
// zeros each time: after a full flush a deflater starts afresh, so the blocks for one MiB of
// zeros are the same bytes wherever they stand.
std::string prefix_then_zeros(const std::string& prefix, std::size_t megabytes) {
  static const std::string zero_blocks = [] {
    z_stream zs{};
    deflateInit(&zs, 9);
    std::string zeros(std::size_t{1} << 20, '\0');
    std::string out(compressBound(static_cast<uLong>(zeros.size())) + 64, '\0');
    auto run = [&](const std::string& in) {
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      zs.avail_in = static_cast<uInt>(in.size());
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, Z_FULL_FLUSH);
      return out.substr(0, out.size() - zs.avail_out);
    };
    run("x");  // header and a first block, dropped
    std::string blocks = run(zeros);
    deflateEnd(&zs);
    return blocks;
  }();
  z_stream zs{};
  deflateInit(&zs, 9);
  std::string out(compressBound(static_cast<uLong>(prefix.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(prefix.data()));
  zs.avail_in = static_cast<uInt>(prefix.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FULL_FLUSH);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  uLong adler = adler32(1, reinterpret_cast<const Bytef*>(prefix.data()),
                        static_cast<uInt>(prefix.size()));
  static const uLong zeros_adler = [] {
    std::string zeros(std::size_t{1} << 20, '\0');
    return adler32(1, reinterpret_cast<const Bytef*>(zeros.data()),
                   static_cast<uInt>(zeros.size()));
  }();
  for (std::size_t i = 0; i < megabytes; ++i) {
    out += zero_blocks;
    adler = adler32_combine(adler, zeros_adler, z_off_t{1} << 20);
  }
  out += std::string("\x03\x00", 2);  // the final block: empty, fixed codes
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
  return out;
}

PDFDocument::Ptr open(const std::string& pdf, std::size_t cache_capacity = 1024) {
  auto doc = PDFDocument::new_with_cache(
      std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()), "",
      cache_capacity);
  return doc ? *doc : nullptr;
}

const std::string& prev_chain_file(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  std::string& pdf = files[n];
  if (!pdf.empty()) return pdf;
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf = w.finish("/Root 1 0 R");
  std::size_t prev = pdf.rfind("xref\n");
  pdf.resize(pdf.rfind("startxref"));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t objid = 3 + i;
    const std::size_t at = pdf.size();
    pdf += fmt::format("{} 0 obj << /I {} >> endobj\n", objid, i);
    const std::size_t section = pdf.size();
    pdf += fmt::format(
        "xref\n{} 1\n{:010} 00000 n\r\ntrailer << /Size {} /Root 1 0 R /Prev {} >>\n", objid,
        at, objid + 1, prev);
    prev = section;
  }
  pdf += fmt::format("startxref\n{}\n%%EOF\n", prev);
  return pdf;
}

void BM_PrevChain(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string& pdf = prev_chain_file(n);
  for (auto _ : state) {
    auto doc = open(pdf);
    std::size_t found = 0;
    for (std::uint32_t objid = 3; objid < 3 + n; ++objid) {
      found += doc->getobj_shared(objid).has_value();
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PrevChain)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

const std::string& bomb_streams_file(std::size_t k) {
  static std::map<std::size_t, std::string> files;
  std::string& pdf = files[k];
  if (!pdf.empty()) return pdf;
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::size_t i = 0; i < k; ++i) {
    const std::string member = fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /F{} >>\n", i);
    const std::string header = fmt::format("{} 0 ", 10000 + i);
    const std::string data = deflated(prefix_then_zeros(header + member, 64));
    w.stream(static_cast<std::uint32_t>(3 + i),
             fmt::format("/Type /ObjStm /N 1 /First {} /Filter [/FlateDecode /FlateDecode]",
                         header.size()),
             data);
  }
  // Members are listed by no section: the object-stream index finds them.
  pdf = w.finish("/Root 1 0 R");
  return pdf;
}

void BM_BombObjectStreams(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const std::string& pdf = bomb_streams_file(k);
  for (auto _ : state) {
    auto doc = open(pdf);
    std::size_t found = 0;
    for (std::uint32_t objid = 10000; objid < 10000 + k; ++objid) {
      found += doc->getobj_shared(objid).has_value();
    }
    if (found != k) state.SkipWithError("members not found");
  }
}
BENCHMARK(BM_BombObjectStreams)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

const std::string& repeated_bomb_file(std::size_t k) {
  static std::map<std::size_t, std::string> files;
  std::string& pdf = files[k];
  if (!pdf.empty()) return pdf;
  std::string contents;
  for (std::size_t i = 0; i < k; ++i) contents += "4 0 R ";
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" + contents +
                  "] >>");
  // 512 MiB of zeros (content-stream whitespace) after one operator.
  w.stream(4, "/Filter [/FlateDecode /FlateDecode]",
           deflated(prefix_then_zeros("0 0 m 10 10 l S\n", 512)));
  pdf = w.finish("/Root 1 0 R");
  return pdf;
}

void BM_RepeatedBombPage(benchmark::State& state) {
  const std::string& pdf = repeated_bomb_file(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto doc = open(pdf);
    auto page = kordune::PDFPage::get_page_by_index(*doc, 0);
    kordune::PDFResourceManager manager(true);
    kordune::PDFDevice device;
    kordune::PDFPageInterpreter<kordune::PDFDevice> interp(manager, device);
    if (!page || !interp.process_page(*page, doc.get())) state.SkipWithError("page failed");
  }
}
BENCHMARK(BM_RepeatedBombPage)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

const std::string& xobject_names_file(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  std::string& pdf = files[n];
  if (!pdf.empty()) return pdf;
  std::string names;
  std::string content;
  for (std::size_t i = 0; i < n; ++i) {
    names += fmt::format("/Im{} {} 0 R ", i, 10 + i);
    content += fmt::format("q 1 0 0 1 0 0 cm /Im{} Do Q\n", i);
  }
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
              "/Resources << /XObject 5 0 R >> /Contents 4 0 R >>");
  w.stream(4, "", content);
  w.object(5, "<< " + names + ">>");
  for (std::size_t i = 0; i < n; ++i) {
    w.stream(static_cast<std::uint32_t>(10 + i),
             "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
             "x");
  }
  pdf = w.finish("/Root 1 0 R");
  return pdf;
}

void BM_XObjectNames(benchmark::State& state) {
  const std::string& pdf = xobject_names_file(static_cast<std::size_t>(state.range(0)));
  const bool caching = state.range(1) != 0;
  for (auto _ : state) {
    auto doc = open(pdf, PDFDocument::cache_capacity_for(caching));
    auto page = kordune::PDFPage::get_page_by_index(*doc, 0);
    kordune::PDFResourceManager manager(caching);
    kordune::PDFDevice device;
    kordune::PDFPageInterpreter<kordune::PDFDevice> interp(manager, device);
    if (!page || !interp.process_page(*page, doc.get())) state.SkipWithError("page failed");
  }
}
BENCHMARK(BM_XObjectNames)
    ->ArgsProduct({{2000, 4000, 8000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
