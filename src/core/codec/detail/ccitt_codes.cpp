/*
 * Turns bit patterns written as text into binary trees that a decoder can walk one bit at a time,
 * and hands each tree out by const reference. The builder functions pass every table row to
 * CodeTree::add, which follows the code from the root, makes branches where none exist and puts
 * the value in a leaf. Only adding changes a tree, and it is over before the accessor returns. The
 * builders ignore add's result, since a clash stays recorded in the tree's consistent flag.
 */
#include "core/codec/detail/ccitt_codes.h"

#include "core/utils/built_once.h"

namespace kordune::ccitt_detail {
namespace {

// Pairs a run length in pixels with its bits, first bit on the left. Lengths of 64 and more take a
// make-up code plus a terminating code: a white run of 200 is 192 + 8, so "010111" then "10011".
struct RunCode {
  std::int32_t run;
  const char* code;
};

// ITU-T T.4, terminating codes 0 to 63 and make-up codes 64 to 1728.
constexpr RunCode kWhiteCodes[] = {
    {0, "00110101"},    {1, "000111"},      {2, "0111"},        {3, "1000"},
    {4, "1011"},        {5, "1100"},        {6, "1110"},        {7, "1111"},
    {8, "10011"},       {9, "10100"},       {10, "00111"},      {11, "01000"},
    {12, "001000"},     {13, "000011"},     {14, "110100"},     {15, "110101"},
    {16, "101010"},     {17, "101011"},     {18, "0100111"},    {19, "0001100"},
    {20, "0001000"},    {21, "0010111"},    {22, "0000011"},    {23, "0000100"},
    {24, "0101000"},    {25, "0101011"},    {26, "0010011"},    {27, "0100100"},
    {28, "0011000"},    {29, "00000010"},   {30, "00000011"},   {31, "00011010"},
    {32, "00011011"},   {33, "00010010"},   {34, "00010011"},   {35, "00010100"},
    {36, "00010101"},   {37, "00010110"},   {38, "00010111"},   {39, "00101000"},
    {40, "00101001"},   {41, "00101010"},   {42, "00101011"},   {43, "00101100"},
    {44, "00101101"},   {45, "00000100"},   {46, "00000101"},   {47, "00001010"},
    {48, "00001011"},   {49, "01010010"},   {50, "01010011"},   {51, "01010100"},
    {52, "01010101"},   {53, "00100100"},   {54, "00100101"},   {55, "01011000"},
    {56, "01011001"},   {57, "01011010"},   {58, "01011011"},   {59, "01001010"},
    {60, "01001011"},   {61, "00110010"},   {62, "00110011"},   {63, "00110100"},
    {64, "11011"},      {128, "10010"},     {192, "010111"},    {256, "0110111"},
    {320, "00110110"},  {384, "00110111"},  {448, "01100100"},  {512, "01100101"},
    {576, "01101000"},  {640, "01100111"},  {704, "011001100"}, {768, "011001101"},
    {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

// Black needs its own tree because the same bits mean different things by colour: "11" is a
// complete black run of 2, but among the white codes it only begins longer ones, such as "110100"
// for 14.
constexpr RunCode kBlackCodes[] = {
    {0, "0000110111"},     {1, "010"},            {2, "11"},             {3, "10"},
    {4, "011"},            {5, "0011"},           {6, "0010"},           {7, "00011"},
    {8, "000101"},         {9, "000100"},         {10, "0000100"},       {11, "0000101"},
    {12, "0000111"},       {13, "00000100"},      {14, "00000111"},      {15, "000011000"},
    {16, "0000010111"},    {17, "0000011000"},    {18, "0000001000"},    {19, "00001100111"},
    {20, "00001101000"},   {21, "00001101100"},   {22, "00000110111"},   {23, "00000101000"},
    {24, "00000010111"},   {25, "00000011000"},   {26, "000011001010"},  {27, "000011001011"},
    {28, "000011001100"},  {29, "000011001101"},  {30, "000001101000"},  {31, "000001101001"},
    {32, "000001101010"},  {33, "000001101011"},  {34, "000011010010"},  {35, "000011010011"},
    {36, "000011010100"},  {37, "000011010101"},  {38, "000011010110"},  {39, "000011010111"},
    {40, "000001101100"},  {41, "000001101101"},  {42, "000011011010"},  {43, "000011011011"},
    {44, "000001010100"},  {45, "000001010101"},  {46, "000001010110"},  {47, "000001010111"},
    {48, "000001100100"},  {49, "000001100101"},  {50, "000001010010"},  {51, "000001010011"},
    {52, "000000100100"},  {53, "000000110111"},  {54, "000000111000"},  {55, "000000100111"},
    {56, "000000101000"},  {57, "000001011000"},  {58, "000001011001"},  {59, "000000101011"},
    {60, "000000101100"},  {61, "000001011010"},  {62, "000001100110"},  {63, "000001100111"},
    {64, "0000001111"},    {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
    {576, "0000001101101"},  {640, "0000001001010"},  {704, "0000001001011"},
    {768, "0000001001100"},  {832, "0000001001101"},  {896, "0000001110010"},
    {960, "0000001110011"},  {1024, "0000001110100"}, {1088, "0000001110101"},
    {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"},
    {1536, "0000001011010"}, {1600, "0000001011011"}, {1664, "0000001100100"},
    {1728, "0000001100101"},
};

// Extended make-up codes 1792 to 2560, shared by both colours.
constexpr RunCode kExtendedMakeUpCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// Builds one colour's tree: 91 codes of its own plus the 13 shared ones, 104 leaves when nothing
// clashes. `count` must not exceed the table's length, as nothing else bounds the loop.
CodeTree run_tree(const RunCode* codes, std::size_t count) {
  CodeTree tree;
  for (std::size_t i = 0; i < count; ++i) {
    tree.add(codes[i].run, codes[i].code);
  }
  // The shared codes start with seven zeros, which no code in either colour table does, so they
  // cannot clash with those.
  for (const RunCode& c : kExtendedMakeUpCodes) {
    tree.add(c.run, c.code);
  }
  return tree;
}

CodeTree build_mode_tree() {
  using K = Mode::Kind;
  struct ModeCode {
    Mode mode;
    const char* code;
  };
  // No code is the start of another, so a walk knows where each one ends. The 24-bit Eofb entry
  // parts from the extension codes at the seventh bit, 0 against 1. A lone end-of-line code, its
  // first 12 bits, stops on a branch and yields no mode.
  static constexpr ModeCode kCodes[] = {
      {{K::Pass, 0}, "0001"},
      {{K::Horizontal, 0}, "001"},
      {{K::Vertical, 0}, "1"},
      {{K::Vertical, 1}, "011"},
      {{K::Vertical, 2}, "000011"},
      {{K::Vertical, 3}, "0000011"},
      {{K::Vertical, -1}, "010"},
      {{K::Vertical, -2}, "000010"},
      {{K::Vertical, -3}, "0000010"},
      {{K::Uncompressed, 0}, "0000001111"},
      {{K::Extension, 1}, "0000001000"},
      {{K::Extension, 2}, "0000001001"},
      {{K::Extension, 3}, "0000001010"},
      {{K::Extension, 4}, "0000001011"},
      {{K::Extension, 5}, "0000001100"},
      {{K::Extension, 6}, "0000001101"},
      {{K::Extension, 7}, "0000001110"},
      // End of facsimile block: two end-of-line codes in a row.
      {{K::Eofb, 0}, "000000000001000000000001"},
  };
  CodeTree tree;
  for (const ModeCode& c : kCodes) {
    tree.add(c.mode, c.code);
  }
  return tree;
}

CodeTree build_uncompressed_tree() {
  struct PixelCode {
    const char* pixels;
    const char* code;
  };
  static constexpr PixelCode kCodes[] = {
      {"1", "1"},           {"01", "01"},           {"001", "001"},
      {"0001", "0001"},     {"00001", "00001"},     {"00000", "000001"},
      {"T00", "00000011"},  {"T10", "00000010"},    {"T000", "000000011"},
      {"T100", "000000010"}, {"T0000", "0000000011"}, {"T1000", "0000000010"},
      {"T00000", "00000000011"}, {"T10000", "00000000010"},
  };
  CodeTree tree;
  for (const PixelCode& c : kCodes) {
    // The leaf keeps a view of the digits, not a copy. That is valid for the tree's whole life
    // because string literals last as long as the program; text built at run time could leave it
    // dangling.
    tree.add(std::string_view(c.pixels), c.code);
  }
  return tree;
}

}  // namespace

// Counts a leaf only on success; after one failure consistent_ stays false, even if later codes go
// in.
bool CodeTree::add(HuffValue value, std::string_view code) {
  const bool added = insert(value, code);
  if (added) ++leaves_;
  consistent_ = consistent_ && added;
  return added;
}

// A failed insert leaves the tree unchanged. Failure comes from an empty code or from a node that
// already existed; once an empty node becomes a branch, everything below it is new, so the rest of
// the code fits.
bool CodeTree::insert(HuffValue value, std::string_view code) {
  if (code.empty()) return false;
  std::uint32_t index = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // `index` names a branch here, so its child numbers are valid. The number is copied out
    // because add_children may move the nodes. Any character but '1' counts as a 0 bit.
    const std::uint32_t child = nodes_[index].child[code[i] == '1' ? 1 : 0];
    const bool last = i + 1 == code.size();
    switch (nodes_[child].kind) {
      case HuffNode::Kind::Leaf:
        return false;  // conflicting codes
      case HuffNode::Kind::Branch:
        if (last) return false;
        break;
      case HuffNode::Kind::Empty:
        if (last) {
          nodes_[child].kind = HuffNode::Kind::Leaf;
          nodes_[child].value = value;
          return true;
        }
        // On a fresh tree (root 0, children 1 and 2), adding "01" makes node 1 a branch with
        // children 3 and 4, then node 4 the leaf.
        nodes_[child].kind = HuffNode::Kind::Branch;
        add_children(child);
        break;
    }
    index = child;
  }
  return true;
}

// The new pair starts Empty with child numbers of 0, which is the root's index, so a reader must
// check a node's kind before following its children.
void CodeTree::add_children(std::uint32_t parent) {
  const auto first = static_cast<std::uint32_t>(nodes_.size());
  nodes_.resize(nodes_.size() + 2);  // may move the nodes: index, never hold references
  nodes_[parent].child[0] = first;
  nodes_[parent].child[1] = first + 1;
}

// constinit makes the compiler reject a holder that needs run-time initialisation, so only the
// tree itself is built late, by the lambda.
const CodeTree& mode_tree() {
  static constinit BuiltOnce<const CodeTree> tree("CCITT mode codes");
  return tree.get([] { return new CodeTree(build_mode_tree()); });
}

const CodeTree& white_tree() {
  static constinit BuiltOnce<const CodeTree> tree("CCITT white runs");
  return tree.get([] { return new CodeTree(run_tree(kWhiteCodes, std::size(kWhiteCodes))); });
}

const CodeTree& black_tree() {
  static constinit BuiltOnce<const CodeTree> tree("CCITT black runs");
  return tree.get([] { return new CodeTree(run_tree(kBlackCodes, std::size(kBlackCodes))); });
}

const CodeTree& uncompressed_tree() {
  static constinit BuiltOnce<const CodeTree> tree("CCITT uncompressed codes");
  return tree.get([] { return new CodeTree(build_uncompressed_tree()); });
}

}  // namespace kordune::ccitt_detail
