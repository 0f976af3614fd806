/*
 * Turns CMap text into lists of mapping entries in one forward pass over its tokens. Keywords open
 * and close blocks; inside a block, operands gather until they form a pair or a triple, while
 * outside blocks the last two are kept for def and usecmap. Pairs go straight to the result, but
 * range triples wait in a side list until the matching end keyword arrives. Hexadecimal strings
 * are read again from the source bytes, so the data must outlive the pass.
 */
#include "core/font/cmap_parser.h"

#include <utility>

#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Valid only for characters is_hex_digit accepts. Setting bit 0x20 folds upper case to lower: 'B'
// (0x42) becomes 'b' (0x62), giving 11.
unsigned hex_digit_value(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

std::string_view strip_brackets(std::string_view token) {
  while (!token.empty() && token.front() == '<') token.remove_prefix(1);
  while (!token.empty() && token.back() == '>') token.remove_suffix(1);
  return token;
}

bool is_whitespace(std::uint8_t b) {
  return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32;
}

// A literal string's bytes as a number: up to four significant bytes.
std::optional<std::uint32_t> value_of_bytes(std::string_view bytes) {
  while (!bytes.empty() && bytes.front() == '\0') bytes.remove_prefix(1);
  // Leading zero bytes are already gone, so 00 00 00 00 41 still gives 65. An empty or all-zero
  // string gives 0, not none.
  if (bytes.size() > 4) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

// Skip covers the notdef blocks: their operands are consumed as in other blocks, but the entries
// are dropped.
enum class Block : std::uint8_t { None, Codespace, BfChar, BfRange, CidChar, CidRange, Skip };

class CMapTextReader {
 public:
  explicit CMapTextReader(std::span<const std::uint8_t> data) : data_(data), parser_(data) {}

  CMapText run() {
    while (true) {
      auto next = parser_.next_token();
      if (!next) {
        // An unterminated string runs to the end of the data: nothing follows it.
        if (next.error().kind() == PdfError::Kind::UnexpectedEof) break;
        // Guarantees progress: when the tokenizer fails without moving past the token's start,
        // stepping one byte on prevents an endless loop.
        if (parser_.tell() <= parser_.token_pos()) parser_.set_pos(parser_.token_pos() + 1);
        // The bad token still fills a slot as Other, so the operands after it keep their places in
        // the entry.
        if (block_ != Block::None) add_operand(CMapOperand{});
        continue;
      }
      if (!next->has_value()) break;
      handle(**next);
    }
    return std::move(out_);
  }

 private:
  void handle(const PositionedToken& positioned) {
    const PSToken& token = positioned.token;
    if (const Keyword* keyword = token.keyword_if()) {
      handle_keyword(keyword->id());
      return;
    }
    if (block_ == Block::None) {
      remember_plain(token);
      return;
    }
    // Tokens that are neither strings nor integers stay Other and still count towards the entry.
    CMapOperand operand;
    if (const std::string* bytes = token.string_if()) {
      operand.kind = CMapOperand::Kind::Code;
      operand.code = code_of(positioned.pos, *bytes);
    } else if (const std::int64_t* number = token.int_if()) {
      operand.kind = CMapOperand::Kind::Int;
      operand.number = *number;
    }
    add_operand(std::move(operand));
  }

  // A string token's code: hexadecimal strings are read from their digits as written.
  CMapCode code_of(std::size_t pos, const std::string& bytes) const {
    CMapCode code;
    if (pos >= data_.size() || data_[pos] != '<') {
      code.bytes = bytes;
      code.value = value_of_bytes(bytes);
      return code;
    }
    std::string digits;
    // The parser still stands at the end of this token, because handle() runs before the next one
    // is fetched.
    std::size_t end = parser_.tell();
    if (end > pos + 1 && data_[end - 1] == '>') --end;
    for (std::size_t i = pos + 1; i < end; ++i) {
      if (!is_whitespace(data_[i])) digits.push_back(static_cast<char>(data_[i]));
    }
    // Number and bytes can fail independently: <041> gives 65 but no bytes, <> gives empty bytes
    // but no number, and <0100000000> gives five bytes but no number.
    code.value = parse_hex_value(digits);
    code.bytes = parse_hex_bytes(digits);
    return code;
  }

  void add_operand(CMapOperand operand) {
    if (array_depth_ > 0) {
      // Elements that are not strings, and whatever lies in nested arrays, are dropped without a
      // placeholder, so [<0041> 5 <0042>] yields two items.
      if (array_depth_ == 1 && operand.kind == CMapOperand::Kind::Code) {
        array_.items.push_back(std::move(operand.code));
      }
      return;
    }
    operands_.push_back(std::move(operand));
    // For Skip the arity of 2 merely empties the operand list regularly; nothing is stored.
    const std::size_t arity = (block_ == Block::BfRange || block_ == Block::CidRange) ? 3 : 2;
    if (operands_.size() < arity) return;
    switch (block_) {
      case Block::Codespace:
        out_.codespace.push_back(take_pair());
        break;
      case Block::BfChar:
        out_.bfchar.push_back(take_pair());
        break;
      case Block::CidChar:
        out_.cidchar.push_back(take_pair());
        break;
      case Block::BfRange:
      case Block::CidRange:
        pending_.push_back(
            CMapTriple{std::move(operands_[0]), std::move(operands_[1]), std::move(operands_[2])});
        break;
      case Block::None:
      case Block::Skip:
        break;
    }
    operands_.clear();
  }

  CMapPair take_pair() { return CMapPair{std::move(operands_[0]), std::move(operands_[1])}; }

  void handle_keyword(KeywordId id) {
    switch (id) {
      case KeywordId::ArrayStart:
        // Only the outermost bracket starts a new array; inner ones just raise the depth.
        if (block_ != Block::None && array_depth_++ == 0)
          array_ = CMapOperand{CMapOperand::Kind::Array};
        return;
      case KeywordId::ArrayEnd:
        // The depth is back at zero before add_operand runs, so the finished array counts as an
        // operand of the entry instead of being discarded as a nested element.
        if (block_ != Block::None && array_depth_ > 0 && --array_depth_ == 0) {
          add_operand(std::move(array_));
        }
        return;
      case KeywordId::BeginCodeSpaceRange:
        open(Block::Codespace);
        return;
      case KeywordId::BeginBfChar:
        open(Block::BfChar);
        return;
      case KeywordId::BeginBfRange:
        open(Block::BfRange);
        return;
      case KeywordId::BeginCidChar:
        open(Block::CidChar);
        return;
      case KeywordId::BeginCidRange:
        open(Block::CidRange);
        return;
      case KeywordId::BeginNotDefChar:
      case KeywordId::BeginNotDefRange:
        open(Block::Skip);
        return;
      case KeywordId::EndCodeSpaceRange:
        close(Block::Codespace);
        return;
      case KeywordId::EndBfChar:
        close(Block::BfChar);
        return;
      case KeywordId::EndCidChar:
        close(Block::CidChar);
        return;
      case KeywordId::EndNotDefChar:
      case KeywordId::EndNotDefRange:
        close(Block::Skip);
        return;
      case KeywordId::EndBfRange:
        // The commit must precede close(), which clears the pending triples.
        if (block_ == Block::BfRange) commit(out_.bfrange);
        close(Block::BfRange);
        return;
      case KeywordId::EndCidRange:
        if (block_ == Block::CidRange) commit(out_.cidrange);
        close(Block::CidRange);
        return;
      case KeywordId::Def:
        if (block_ == Block::None) define();
        break;
      case KeywordId::UseCMap:
        if (block_ == Block::None && plain_.size() >= 1 && plain_.back().literal_if()) {
          out_.usecmap = *plain_.back().literal_if();
        }
        break;
      default:
        break;
    }
    // Any other keyword ends what was pending: an entry cut short by it is dropped.
    operands_.clear();
    plain_.clear();
  }

  // Opening a block while another is still open abandons the earlier one: its pending ranges are
  // lost, but pairs already stored remain.
  void open(Block block) {
    block_ = block;
    operands_.clear();
    pending_.clear();
    array_depth_ = 0;
  }
  void close(Block block) {
    // An end keyword of another kind is ignored, and the current block stays open.
    if (block_ != block) return;
    block_ = Block::None;
    operands_.clear();
    pending_.clear();
    array_depth_ = 0;
  }
  void commit(std::vector<CMapTriple>& into) {
    for (CMapTriple& triple : pending_) into.push_back(std::move(triple));
    pending_.clear();
  }

  // Outside blocks only the last two operands matter, for "/Key value def" and "/Name usecmap".
  void remember_plain(const PSToken& token) {
    if (plain_.size() == 2) plain_.erase(plain_.begin());
    plain_.push_back(token);
  }
  void define() {
    // The value must directly follow its key, as in "/WMode 1 def". A value of the wrong type
    // leaves the earlier setting alone, and a later valid definition replaces it.
    if (plain_.size() != 2 || !plain_[0].literal_if()) return;
    const std::string& key = *plain_[0].literal_if();
    if (key == "CMapName" && plain_[1].literal_if()) out_.cmap_name = *plain_[1].literal_if();
    if (key == "WMode" && plain_[1].int_if()) out_.wmode = *plain_[1].int_if();
  }

  // The same bytes the parser reads, so its token positions index directly into this span.
  std::span<const std::uint8_t> data_;
  PSBaseParser parser_;
  CMapText out_;
  Block block_ = Block::None;
  std::vector<CMapOperand> operands_;
  std::vector<CMapTriple> pending_;
  CMapOperand array_;
  std::size_t array_depth_ = 0;
  std::vector<PSToken> plain_;
};

}  // namespace

std::optional<std::uint32_t> parse_hex_value(std::string_view token) {
  std::string_view digits = strip_brackets(token);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_hex_digit(c)) return std::nullopt;
    value = (value << 4) | hex_digit_value(c);
    // Testing after each digit keeps the 64-bit accumulator from overflowing, and leading zeros
    // cost nothing: <0000000041> is still 65.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::string> parse_hex_bytes(std::string_view token) {
  std::string_view digits = strip_brackets(token);
  // An empty token passes this test and gives an empty string, not none.
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    char high = digits[i];
    char low = digits[i + 1];
    if (high == '+' && is_hex_digit(low)) {  // "+" and one digit read as that digit
      out.push_back(static_cast<char>(hex_digit_value(low)));
      continue;
    }
    if (!is_hex_digit(high) || !is_hex_digit(low)) return std::nullopt;
    out.push_back(static_cast<char>(hex_digit_value(high) << 4 | hex_digit_value(low)));
  }
  return out;
}

CMapText parse_cmap_text(std::span<const std::uint8_t> data) { return CMapTextReader(data).run(); }

}  // namespace kordune
