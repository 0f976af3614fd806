// The code trees of the CCITT fax decoder: T.6 mode codes, T.4 white and black run lengths and
// T.4 uncompressed-mode codes. Each tree is built once, on first use, and then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace kordune::ccitt_detail {

struct Mode {
  enum class Kind : std::uint8_t { Vertical, Horizontal, Pass, Uncompressed, Extension, Eofb };
  Kind kind = Kind::Pass;
  // The offset -3 to 3 of a vertical code, the number 1 to 7 of an extension code.
  std::int32_t value = 0;
};

// A run length, a mode, or the pixel digits of an uncompressed-mode code ("01", or "T10" for a
// code that leaves uncompressed mode: the second character is the colour that follows).
using HuffValue = std::variant<std::int32_t, Mode, std::string_view>;

struct HuffNode {
  enum class Kind : std::uint8_t { Empty, Branch, Leaf };
  Kind kind = Kind::Empty;
  std::uint32_t child[2] = {0, 0};  // of a Branch: the node taken for a 0 bit, for a 1 bit
  HuffValue value{};                // of a Leaf
};

// A binary code tree in one vector; node 0 is the root.
class CodeTree {
 public:
  CodeTree() {
    nodes_.push_back(HuffNode{HuffNode::Kind::Branch, {}, {}});
    add_children(0);
  }

  // Adds `value` under `code` (a text of '0' and '1'). False when the code runs into a leaf or
  // ends on an existing node, which the fixed tables never do.
  bool add(HuffValue value, std::string_view code);

  const HuffNode& node(std::uint32_t index) const { return nodes_[index]; }
  // False once an add() has failed; the tests check the fixed tables with it.
  bool consistent() const { return consistent_; }
  std::size_t leaf_count() const { return leaves_; }

 private:
  bool insert(HuffValue value, std::string_view code);
  void add_children(std::uint32_t parent);

  std::vector<HuffNode> nodes_;
  bool consistent_ = true;
  std::size_t leaves_ = 0;
};

const CodeTree& mode_tree();
const CodeTree& white_tree();
const CodeTree& black_tree();
const CodeTree& uncompressed_tree();

}  // namespace kordune::ccitt_detail
