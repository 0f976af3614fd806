// Helpers for the tests of the text, colour, XObject and marked-content operators.
//
// OpsDevice logs like RecordingDevice, with more detail where these operators need it:
//   render_string [(Hi), -250] F1=Helvetica 12 Tc 0 Tw 0 Tz 100 TL 0 Tr 0 Ts 0 Tm (1 0 0 1 0 0)
//       line (0 0) ncs DeviceGray ncolor gray 0
//   render_image Im1 {BitsPerComponent: 8, Height: 2, Width: 2} 3 bytes
// PageRun builds a one-page PDF around page resources and content and runs it through
// process_page, returning the calls between the page's set-up and its end.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/pdf_document.h"
#include "core/font/pdf_cid_font.h"
#include "core/interp/page_interpreter.h"
#include "core/parser/pdf_parser.h"
#include "interp/recording_device.h"
#include "support/pdf_builder.h"

namespace kordune::interp_test {

using Log = std::vector<std::string>;

// A dictionary written in PDF syntax.
inline Dict parse_dict(std::string_view text) {
  auto parsed = PDFParser(text).parse_object();
  EXPECT_TRUE(parsed.has_value() && parsed->dict_if()) << text;
  return parsed && parsed->dict_if() ? *parsed->dict_if() : Dict();
}

inline std::string color_text(const Color& c) {
  switch (c.kind()) {
    case Color::Kind::Gray:
      return "gray " + num(c.get_if<Color::Gray>()->gray);
    case Color::Kind::Rgb: {
      const auto* v = c.get_if<Color::Rgb>();
      return fmt::format("rgb {} {} {}", num(v->r), num(v->g), num(v->b));
    }
    case Color::Kind::Cmyk: {
      const auto* v = c.get_if<Color::Cmyk>();
      return fmt::format("cmyk {} {} {} {}", num(v->c), num(v->m), num(v->y), num(v->k));
    }
    case Color::Kind::PatternColored:
      return "pattern " + c.get_if<Color::PatternColored>()->name.get();
    case Color::Kind::PatternUncolored: {
      const auto* v = c.get_if<Color::PatternUncolored>();
      return fmt::format("pattern {} on {}", v->name.get(), color_text(*v->base));
    }
  }
  return "?";
}

// A PDF object as short text: names with a slash, strings in parentheses, containers nested.
inline std::string object_text(const PDFObject& o) {
  switch (o.kind()) {
    case PDFObject::Kind::Null:
      return "null";
    case PDFObject::Kind::Bool:
      return *o.bool_if() ? "true" : "false";
    case PDFObject::Kind::Int:
      return std::to_string(*o.int_if());
    case PDFObject::Kind::Real:
      return num(*o.real_if());
    case PDFObject::Kind::Name:
      return "/" + *o.name_if();
    case PDFObject::Kind::String:
      return "(" + *o.string_if() + ")";
    case PDFObject::Kind::Array: {
      std::string out = "[";
      for (const PDFObject& item : *o.array_if()) {
        if (out.size() > 1) out += " ";
        out += object_text(item);
      }
      return out + "]";
    }
    case PDFObject::Kind::Dict: {
      std::vector<std::string> entries;
      for (const auto& [key, value] : *o.dict_if())
        entries.push_back(key + ": " + object_text(value));
      std::sort(entries.begin(), entries.end());
      return "{" + fmt::format("{}", fmt::join(entries, ", ")) + "}";
    }
    case PDFObject::Kind::Stream:
      return "stream " + object_text(PDFObject(o.stream_if()->attrs));
    case PDFObject::Kind::Ref:
      return fmt::format("{} {} R", o.ref_if()->objid, o.ref_if()->genno);
  }
  return "?";
}

inline std::string seq_text(std::span<const PDFTextSeqItem> seq) {
  std::string items;
  for (const PDFTextSeqItem& item : seq) {
    if (!items.empty()) items += ", ";
    items += item.number_if() ? num(*item.number_if()) : "(" + *item.bytes_if() + ")";
  }
  return "[" + items + "]";
}

class OpsDevice : public RecordingDevice {
 public:
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq,
                     const PDFColorSpace& ncs, const PDFGraphicState& gs) {
    const std::string font =
        fmt::format("{}={}", ts.fontname ? ts.fontname->get() : std::string("-"),
                    ts.font ? ts.font->fontname().value_or("unnamed") : std::string("none"));
    log.push_back(fmt::format(
        "render_string {} {} {} Tc {} Tw {} Tz {} TL {} Tr {} Ts {} Tm {} line ({} {}) ncs {} "
        "ncolor {}",
        seq_text(seq), font, num(ts.fontsize), num(ts.charspace), num(ts.wordspace),
        num(ts.scaling), num(ts.leading), ts.render, num(ts.rise), matrix_text(ts.matrix),
        num(ts.linematrix.x), num(ts.linematrix.y), ncs.name, color_text(gs.ncolor)));
    // The device advances the line position; the interpreter must leave it be until a line
    // operator resets it.
    ts.linematrix.x += advance_per_string;
  }
  void render_image(std::string_view name, const PDFStream& stream) {
    log.push_back(fmt::format("render_image {} {} {} bytes", name,
                              object_text(PDFObject(stream.attrs)), stream.rawdata.size()));
    images.push_back(stream);
  }

  double advance_per_string = 0.0;
  std::vector<PDFStream> images;
};

// A one-page document: catalog 1, pages 2, page 3 with the given resources, content stream 4;
// further objects as the test adds them (numbers from 5 on).
class PageRun {
 public:
  PageRun& object(std::uint32_t num, std::string_view body) {
    builder_.object(num, body);
    return *this;
  }
  PageRun& stream(std::uint32_t num, std::string_view dict_entries, std::string_view data) {
    builder_.stream(num, dict_entries, data);
    return *this;
  }

  // Runs the page and returns the calls after its set-up (begin_page and the first set_ctm)
  // up to its end_page, which are checked and left out.
  Log run(std::string_view resources, std::string_view content) {
    std::string pdf =
        testing::PdfBuilder(builder_)
            .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                   "/Resources {} /Contents 4 0 R >>",
                                   resources))
            .stream(4, "", content)
            .build("/Root 1 0 R");
    auto opened = PDFDocument::new_with_cache(testing::to_bytes(pdf), "", 64);
    EXPECT_TRUE(opened.has_value());
    if (!opened) return {};
    doc = *opened;
    auto page = PDFPage::get_page_by_index(*doc, 0);
    EXPECT_TRUE(page.has_value());
    if (!page) return {};
    device.log.clear();
    interp.process_page(*page, doc.get());
    Log log = device.log;
    EXPECT_GE(log.size(), 3u);
    if (log.size() < 3) return log;
    EXPECT_EQ(log.front(), "begin_page 3 [0 0 200 200] (1 0 0 1 0 0)");
    EXPECT_EQ(log[1], "set_ctm (1 0 0 1 0 0)");
    EXPECT_EQ(log.back(), "end_page 3");
    return Log(log.begin() + 2, log.end() - 1);
  }

  PDFDocument::Ptr doc;
  PDFResourceManager manager{true};
  OpsDevice device;
  PDFPageInterpreter<OpsDevice> interp{manager, device};

 private:
  testing::PdfBuilder builder_;
};

// An interpreter over an OpsDevice without a document, set up as for a page with the identity
// matrix and the given resources; the log starts empty.
class OpsInterp {
 public:
  explicit OpsInterp(const Dict& resources = {}) {
    interp.init_resources(resources, nullptr);
    interp.init_state(Matrix::identity());
    device.log.clear();
  }
  Log run(std::string_view content) {
    device.log.clear();
    interp.execute(streams_of({content}));
    return device.log;
  }
  InterpreterState& state() { return interp.state; }

  PDFResourceManager manager{true};
  OpsDevice device;
  PDFPageInterpreter<OpsDevice> interp{manager, device};
};

}  // namespace kordune::interp_test
