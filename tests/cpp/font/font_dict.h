// Font dictionaries for tests, written in PDF syntax.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/model/object.h"
#include "core/parser/pdf_parser.h"

namespace kordune::testing {

// The dictionary written in `text`, e.g. "<< /BaseFont /Helvetica >>".
inline Dict font_dict(std::string_view text) {
  PDFParser parser = PDFParser::from_bytes(text);
  auto object = parser.parse_object();
  EXPECT_TRUE(object.has_value()) << text;
  if (!object || !object->dict_if()) {
    ADD_FAILURE() << "not a dictionary: " << text;
    return {};
  }
  return *object->dict_if();
}

}  // namespace kordune::testing
