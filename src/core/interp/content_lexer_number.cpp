// Numbers: an optional sign, digits, and optionally a point and more digits; no exponent.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "core/interp/content_lexer.h"
#include "core/interp/detail/content_bytes.h"

namespace kordune {

using namespace content_bytes;

namespace {

constexpr std::uint64_t kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t kInt64MinMagnitude = kInt64Max + 1;
// The most decimal digits a value up to 2^64 - 1 can need beyond the 19 it shares with
// INT64_MAX; a digit run longer than this past its last nonzero prefix cannot fit.
constexpr std::size_t kTailDigits = 19;
// Below this, value * 10 + 9 cannot overflow 64 bits.
constexpr std::uint64_t kFastLimit = 1'000'000'000'000'000'000ULL;

struct DigitRun {
  std::uint64_t value = 0;
  std::size_t count = 0;
  bool over = false;  // the value exceeds 2^63 and is no longer tracked
};

}  // namespace

// Reads the digits at the cursor, across segment boundaries.
static void scan_digits(SegmentedCursor& cursor, DigitRun& run) {
  for (;;) {
    const std::uint8_t* p = cursor.cur();
    if (!p) return;
    const std::uint8_t* e = cursor.segment_end();
    const std::uint8_t* begin = p;
    // SAFETY: p and e bound the current segment's unread bytes.
    for (; p != e && is_digit(*p); ++p) {
      const unsigned d = *p - '0';
      if (run.value < kFastLimit) {
        run.value = run.value * 10 + d;
      } else if (!run.over) {
        if (run.value > (UINT64_MAX - d) / 10) {
          run.over = true;
        } else {
          run.value = run.value * 10 + d;
          run.over = run.value > kInt64MinMagnitude;
        }
      }
    }
    run.count += static_cast<std::size_t>(p - begin);
    cursor.set_cur(p);
    if (p != e) return;
  }
}

SegmentedContentLexer::Status SegmentedContentLexer::parse_number(std::size_t start,
                                                                  Lexeme& lexeme) {
  const std::uint8_t sign = *cursor_.cur();
  const bool negative = sign == '-';
  if (sign == '+' || sign == '-') {
    cursor_.advance_one();
  } else {
    Status status = Status::End;
    if (lookup_int_memo(start, lexeme, status)) return status;
  }
  const std::size_t first_digit = cursor_.tell();
  DigitRun integer;
  scan_digits(cursor_, integer);
  DigitRun fraction;
  const bool point = cursor_.peek() == std::uint8_t{'.'};
  if (point) {
    cursor_.advance_one();
    scan_digits(cursor_, fraction);
  }
  if (integer.count == 0 && fraction.count == 0) return fail(ErrorKind::InvalidNumber, start);

  if (!point) {
    if (!integer.over && integer.value <= (negative ? kInt64MinMagnitude : kInt64Max)) {
      lexeme.set_int(static_cast<std::int64_t>(negative ? 0 - integer.value : integer.value));
      return Status::Token;
    }
    return integer_overflow(start, first_digit);
  }
  if (integer.over || integer.value > kInt64Max || fraction.over || fraction.value > kInt64Max) {
    return number_from_text(start, negative, lexeme);
  }
  double value = static_cast<double>(static_cast<std::int64_t>(integer.value));
  if (fraction.count > 0) {
    double power = 1.0;
    for (std::size_t i = 0; i < fraction.count && power != std::numeric_limits<double>::infinity();
         ++i) {
      power *= 10.0;
    }
    value = static_cast<double>(static_cast<std::int64_t>(fraction.value)) / power + value;
  }
  lexeme.set_real(negative ? -value : value);
  return Status::Token;
}

// A real whose integer or fraction digits do not fit 64 bits: converted from its text, as the
// object tokenizer does.
SegmentedContentLexer::Status SegmentedContentLexer::number_from_text(std::size_t start,
                                                                      bool negative,
                                                                      Lexeme& lexeme) {
  const std::size_t end = cursor_.tell();
  std::string text;
  text.reserve(end - start);
  cursor_.set_pos(start);
  while (cursor_.tell() < end) {
    text.push_back(static_cast<char>(*cursor_.peek()));
    cursor_.advance_one();
  }
  std::size_t digits_from = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data() + digits_from, text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large when a nonzero digit precedes the point, else too small.
    const std::size_t point = text.find('.');
    const bool large = text.find_first_of("123456789", digits_from) < point;
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != text.data() + text.size()) {
    return fail(ErrorKind::InvalidNumber, start);
  }
  lexeme.set_real(negative ? -value : value);
  return Status::Token;
}

// An integer outside the 64-bit range fails, as in the object tokenizer. Callers resume one
// byte further, inside the same digit run, and each suffix is again a number: remember the run
// once so that each of those suffixes is answered without reading the run again.
SegmentedContentLexer::Status SegmentedContentLexer::integer_overflow(std::size_t start,
                                                                      std::size_t first_digit) {
  const std::size_t end = cursor_.tell();
  IntOverflowMemo memo;
  memo.first = first_digit;
  memo.end = end;
  memo.tail_start = end - kTailDigits;  // an overflowing run has at least 19 digits
  cursor_.set_pos(first_digit);
  for (std::size_t pos = first_digit; pos < end; ++pos) {
    const unsigned d = *cursor_.cur() - '0';
    if (pos < memo.tail_start) {
      if (d != 0) {
        memo.last_nonzero = pos;
        memo.has_nonzero = true;
      }
    } else {
      memo.tail = memo.tail * 10 + d;
    }
    cursor_.advance_one();
  }
  memo.valid = true;
  int_memo_ = memo;
  return fail(ErrorKind::InvalidInt, start, end);
}

bool SegmentedContentLexer::lookup_int_memo(std::size_t start, Lexeme& lexeme, Status& status) {
  const IntOverflowMemo& memo = int_memo_;
  if (!memo.valid || start < memo.first || start >= memo.end) return false;
  // The digits [start, end) fit when every digit before the tail is zero and the tail fits.
  const bool over = (memo.has_nonzero && start <= memo.last_nonzero) ||
                    (start <= memo.tail_start && memo.tail > kInt64Max);
  if (over) {
    cursor_.set_pos(memo.end);
    status = fail(ErrorKind::InvalidInt, start, memo.end);
    return true;
  }
  std::uint64_t value = memo.tail;
  if (start > memo.tail_start) {
    value = 0;
    cursor_.set_pos(start);
    for (std::size_t pos = start; pos < memo.end; ++pos) {
      value = value * 10 + (*cursor_.cur() - '0');
      cursor_.advance_one();
    }
  }
  cursor_.set_pos(memo.end);
  lexeme.set_int(static_cast<std::int64_t>(value));
  status = Status::Token;
  return true;
}

}  // namespace kordune
