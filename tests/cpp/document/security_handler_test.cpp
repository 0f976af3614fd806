/*
 * Checks password handling and decryption of encrypted PDFs against files whose keys and plaintext
 * are known from qpdf. The manifest is parsed once into a shared, read-only list of fixtures; each
 * holds an /Encrypt dictionary, the /ID strings, both passwords and sample data. Tests take a
 * fixture as it is or derive a changed copy of its dictionary, create a handler from it, and then
 * compare the file key, the decrypted bytes or the exact error text. A few tests go below the
 * handlers and rebuild a key by hand with MD5, so that byte order and padding rules are pinned
 * without relying on the fixtures alone.
 */
#include "core/document/security_handler.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/aes.h"
#include "core/codec/digest.h"
#include "core/document/standard_security_handler.h"
#include "core/document/standard_security_handler_keys.h"

// The fixtures are files that qpdf encrypted (tests/data/encrypted/make_fixtures.sh); the
// manifest beside them holds their /Encrypt entries and /ID, the passwords, the file key qpdf
// derives, and encrypted bytes of one string and two streams with what qpdf decrypts them to.

namespace kordune {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two hex digits make one byte, and an odd last digit is dropped: "0a1" gives the single byte
// 0x0A. A lone "-" means no bytes, since the manifest is read word by word and an empty word could
// not be seen there.
Bytes unhex(std::string_view text) {
  Bytes out;
  if (text == "-") return out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Built from iterators rather than a C string, so zero bytes inside binary entries survive.
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One encrypted sample and its expected plaintext. The object and generation numbers are kept
// because the handler takes them with the data. For a string, type stays empty; such an object
// goes to decrypt_string and not to the decrypt_stream helper, which would take the empty type for
// a name.
struct EncryptedObject {
  std::uint32_t objid = 0;
  std::uint16_t genno = 0;
  std::string type;  // the stream's /Type, "-" for none
  Bytes encrypted;
  Bytes decrypted;
};

// Everything one manifest section says about a file. The tests share these by reference, so a
// changed /Encrypt has to be made with with() or without(), which work on copies.
struct Fixture {
  std::string name;
  Dict encrypt;
  std::vector<std::string> id;
  std::string user_password;
  std::string owner_password;
  Bytes file_key;
  EncryptedObject string;
  std::vector<EncryptedObject> streams;
};

// Sets a value by a slash-separated path, one level per call: "CF/StdCF/CFM" descends into CF,
// then StdCF, and sets CFM there. An intermediate entry that already exists must be a dictionary,
// because the result of dict_if() is dereferenced without a test.
void set_path(Dict& dict, std::string_view path, PDFObject value) {
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) {
    dict.set(std::string(path), std::move(value));
    return;
  }
  const std::string head(path.substr(0, slash));
  // Created only when absent, so that entries placed under the same head by earlier calls are
  // kept.
  if (!dict.get(head)) dict.set(head, Dict());
  set_path(*dict.get(head)->dict_if(), path.substr(slash + 1), std::move(value));
}

// Any kind other than int, bool and name is read as a string in hex, which lets arbitrary bytes
// pass through a whitespace-separated line.
PDFObject typed_value(const std::string& kind, const std::string& text) {
  if (kind == "int") return PDFObject(std::int64_t{std::stoll(text)});
  if (kind == "bool") return PDFObject(text == "true");
  if (kind == "name") return PDFObject::name(text);
  return PDFObject::string(text_of(unhex(text)));
}

// Reads the columns in their fixed order: object number, generation, the type for streams only,
// encrypted hex, decrypted hex. with_type has to match the line's tag, or the type word would be
// taken for the encrypted data.
EncryptedObject read_object(std::istringstream& line, bool with_type) {
  EncryptedObject object;
  std::string enc, dec;
  line >> object.objid >> object.genno;
  if (with_type) line >> object.type;
  line >> enc >> dec;
  object.encrypted = unhex(enc);
  object.decrypted = unhex(dec);
  return object;
}

// Works line by line: a "fixture" line opens a new section and the lines after it fill that
// section. Blank lines and unknown tags change nothing. A manifest that cannot be opened yields an
// empty list rather than an error.
std::vector<Fixture> load_manifest() {
  std::ifstream in(KORDUNE_SOURCE_DIR "/tests/data/encrypted/manifest.txt");
  std::vector<Fixture> fixtures;
  std::string raw;
  while (std::getline(in, raw)) {
    std::istringstream line(raw);
    std::string tag;
    line >> tag;
    if (tag == "fixture") {
      fixtures.emplace_back();
      line >> fixtures.back().name;
      continue;
    }
    // Lines ahead of the first "fixture" line have no section to go to, and back() on an empty
    // vector would be undefined.
    if (fixtures.empty()) continue;
    // Valid for this line only: the next emplace_back may move the fixtures to new storage.
    Fixture& f = fixtures.back();
    std::string a, b, c;
    if (tag == "encrypt") {
      line >> a >> b >> c;
      set_path(f.encrypt, a, typed_value(b, c));
    } else if (tag == "id") {
      line >> a;
      // Appended, so the /ID strings keep the order of their lines.
      f.id.push_back(text_of(unhex(a)));
    } else if (tag == "user_password") {
      line >> a;
      f.user_password = text_of(unhex(a));
    } else if (tag == "owner_password") {
      line >> a;
      f.owner_password = text_of(unhex(a));
    } else if (tag == "file_key") {
      line >> a;
      f.file_key = unhex(a);
    } else if (tag == "string") {
      f.string = read_object(line, false);
    } else if (tag == "stream") {
      f.streams.push_back(read_object(line, true));
    }
  }
  return fixtures;
}

// Loaded on the first call, whether that comes from the parameterised suite or from a single test.
// The vector is const afterwards, so references into it stay valid.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = load_manifest();
  return all;
}

// An unknown name marks the test as failed but still returns a fixture, because a reference has to
// refer to something. That fallback needs at least one loaded fixture.
const Fixture& fixture(std::string_view name) {
  for (const Fixture& f : fixtures()) {
    if (f.name == name) return f;
  }
  ADD_FAILURE() << "no fixture " << name;
  return fixtures().front();
}

// The base class is not asked for the key; the concrete handler type is found by cast, and an
// unknown type gives an empty span. The span owns nothing, so the handler must outlive it.
std::span<const std::uint8_t> file_key(const PDFSecurityHandler& handler) {
  if (auto* v2 = dynamic_cast<const PDFStandardSecurityHandlerV2*>(&handler)) return v2->key();
  if (auto* v4 = dynamic_cast<const PDFStandardSecurityHandlerV4*>(&handler)) return v4->key();
  if (auto* v5 = dynamic_cast<const PDFStandardSecurityHandlerV5*>(&handler)) return v5->key();
  return {};
}

// Copies the key, since std::span has no equality operator and the tests compare with Bytes.
Bytes key_of(const PDFSecurityHandler& handler) {
  auto key = file_key(handler);
  return Bytes(key.begin(), key.end());
}

// Uses EXPECT because the ASSERT macros return without a value and so do not compile here. On an
// error it records the message and returns null; callers follow with ASSERT_NE to stop before
// using the pointer. The message operand is evaluated only when the check fails, so error() is not
// called on a success.
std::unique_ptr<PDFSecurityHandler> open(const Dict& encrypt, const std::vector<std::string>& id,
                                         std::string_view password) {
  auto handler = create_security_handler(encrypt, id, password);
  EXPECT_TRUE(handler.has_value()) << handler.error().message();
  if (!handler) return nullptr;
  // Creation can succeed and still hold null, as it does for an empty dictionary, so the pointer
  // needs its own check.
  EXPECT_NE(*handler, nullptr);
  return std::move(*handler);
}

// Returns "opened" on success, so an unexpected success shows up as an ordinary string mismatch.
// The text comes from message(), which includes the category prefix such as "encryption error: ".
std::string open_error(const Dict& encrypt, const std::vector<std::string>& id,
                       std::string_view password) {
  auto handler = create_security_handler(encrypt, id, password);
  return handler ? "opened" : handler.error().message();
}

// Builds the small stream dictionary the handler is given. /Type is left out for "-" and otherwise
// matters, because the metadata exemption depends on it.
Bytes decrypt_stream(const PDFSecurityHandler& handler, const EncryptedObject& object) {
  Dict attrs;
  attrs.set("Length", PDFObject(static_cast<std::int64_t>(object.encrypted.size())));
  if (object.type != "-") attrs.set("Type", PDFObject::name(object.type));
  return handler.decrypt_stream(object.objid, object.genno, object.encrypted, attrs);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fixture.
// Failures then show the file name instead of a dump of the whole parameter.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

class QpdfFixtureTest : public ::testing::TestWithParam<Fixture> {};

// The user and the owner password must lead to the same file key, and that key must turn the
// sample string and both streams into qpdf's plaintext.
TEST_P(QpdfFixtureTest, BothPasswordsGiveQpdfKeyAndBytes) {
  const Fixture& f = GetParam();
  for (const std::string& password : {f.user_password, f.owner_password}) {
    auto handler = open(f.encrypt, f.id, password);
    ASSERT_NE(handler, nullptr) << password;
    EXPECT_EQ(key_of(*handler), f.file_key) << password;
    EXPECT_EQ(handler->decrypt_string(f.string.objid, f.string.genno, f.string.encrypted),
              f.string.decrypted);
    ASSERT_EQ(f.streams.size(), 2u);
    for (const EncryptedObject& stream : f.streams) {
      EXPECT_EQ(decrypt_stream(*handler, stream), stream.decrypted) << stream.type;
    }
  }
}

// Relies on no fixture having "wrong" as one of its passwords.
TEST_P(QpdfFixtureTest, WrongPasswordIsRefused) {
  const Fixture& f = GetParam();
  EXPECT_EQ(open_error(f.encrypt, f.id, "wrong"), "encryption error: Incorrect password");
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "aes-128-r4.pdf"
// becomes "aes_128_r4". A name without ".pdf" is kept whole, since find() then returns npos. The
// results must be unique across the manifest.
std::string fixture_name(const ::testing::TestParamInfo<Fixture>& info) {
  std::string name = info.param.name.substr(0, info.param.name.find(".pdf"));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Encrypted, QpdfFixtureTest, ::testing::ValuesIn(fixtures()), fixture_name);

// Guards the parameterised tests against a thinned manifest: each listed pair of /V and /R must
// occur at least once, while further pairs are allowed. Every fixture needs both entries as
// integers, because int_if() is dereferenced directly.
TEST(SecurityHandlerTest, FixturesCoverEveryVariant) {
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  for (const Fixture& f : fixtures()) {
    seen.emplace_back(*f.encrypt.get("V")->int_if(), *f.encrypt.get("R")->int_if());
  }
  for (auto variant :
       {std::pair<std::int64_t, std::int64_t>{1, 2}, {2, 3}, {4, 4}, {5, 5}, {5, 6}}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), variant), seen.end())
        << variant.first << "," << variant.second;
  }
}

// No encryption is a success holding a null handler, distinct from an error; callers have to tell
// the three outcomes apart.
TEST(SecurityHandlerTest, EmptyDictionaryGivesNoHandler) {
  auto handler = create_security_handler(Dict(), {}, "");
  ASSERT_TRUE(handler.has_value());
  EXPECT_EQ(*handler, nullptr);
}

// Takes the dictionary by value and returns the changed copy, so many variants can be derived from
// one fixture and calls can be nested.
Dict with(Dict dict, std::string_view path, PDFObject value) {
  set_path(dict, path, std::move(value));
  return dict;
}

Dict without(Dict dict, std::string_view key) {
  dict.erase(key);
  return dict;
}

// A /V that is missing or not an integer is reported as 0, whereas /R must be present and an
// integer: even 3.0 is refused, as a real. Missing entries and entries of the wrong type give
// different errors.
TEST(SecurityHandlerTest, ConstructionErrors) {
  const Dict r2 = fixture("rc4-40-r2.pdf").encrypt;
  const Dict r3 = fixture("rc4-128-r3.pdf").encrypt;
  const Dict r4 = fixture("aes-128-r4.pdf").encrypt;
  const Dict r6 = fixture("aes-256-r6.pdf").encrypt;
  // Makes strings of a chosen length, used to fall just short of a limit: 47 bytes where 48 are
  // needed, 31 where 32 are.
  const auto s = [](std::size_t n) { return PDFObject::string(std::string(n, 'x')); };
  const std::pair<Dict, std::string_view> cases[] = {
      {without(r3, "V"), "encryption error: Unsupported encryption: V=0, R=3"},
      {with(r3, "V", 1), "encryption error: Unsupported encryption: V=1, R=3"},
      {with(r2, "V", 2), "encryption error: Unsupported encryption: V=2, R=2"},
      {with(r6, "R", 4), "encryption error: Unsupported encryption: V=5, R=4"},
      {with(r3, "V", PDFObject::name("2")), "encryption error: Unsupported encryption: V=0, R=3"},
      {without(r3, "R"), "encryption error: Missing R in /Encrypt"},
      {with(r3, "R", 3.0), "type error: expected int, got real"},
      {without(r3, "O"), "encryption error: Missing O in /Encrypt"},
      {with(r3, "U", PDFObject::name("U")), "type error: expected string, got name"},
      {with(r3, "P", PDFObjRef{9, 0}), "type error: expected int, got ref"},
      {without(r4, "P"), "encryption error: Missing P in /Encrypt"},
      {with(r3, "Length", 7), "encryption error: RC4 key must be 1-256 bytes"},
      {with(r3, "Length", -64), "encryption error: RC4 key must be 1-256 bytes"},
      {with(r4, "StmF", PDFObject::name("Other")),
       "encryption error: Crypt filter 'Other' not found in CF"},
      {with(r4, "CF/StdCF", 1), "encryption error: Crypt filter 'StdCF' not found in CF"},
      {with(r4, "CF/StdCF/CFM", PDFObject::name("Bogus")),
       "encryption error: Unknown crypt filter method: Bogus"},
      {without(r6, "UE"), "encryption error: Missing UE in /Encrypt"},
      {with(r6, "O", s(47)), "encryption error: O value too short: 47 bytes, expected 48"},
      {with(r6, "U", s(10)), "encryption error: U value too short: 10 bytes, expected 48"},
      {with(r6, "OE", s(31)), "encryption error: OE value too short: 31 bytes, expected 32"},
      {with(r6, "UE", s(0)), "encryption error: UE value too short: 0 bytes, expected 32"},
      {with(r6, "StrF", PDFObject::name("None")),
       "encryption error: Crypt filter 'None' not found in CF"},
  };
  // Each expected message concerns a dictionary entry, so a password mismatch must not be reported
  // ahead of it.
  for (const auto& [encrypt, message] : cases) {
    EXPECT_EQ(open_error(encrypt, {"0123456789abcdef"}, "owner"), message);
  }
}

// Calls each create() directly, because create_security_handler refuses mismatched /V and /R pairs
// itself and would hide these checks. The comparison is with text(), which lacks the category
// prefix.
TEST(SecurityHandlerTest, HandlersCheckTheirOwnRevision) {
  const Dict r2 = fixture("rc4-40-r2.pdf").encrypt;
  const Dict r6 = fixture("aes-256-r6.pdf").encrypt;
  EXPECT_EQ(PDFStandardSecurityHandlerV2::create(with(r2, "R", 4), {}, "").error().text(),
            "Unsupported revision: R=4");
  EXPECT_EQ(PDFStandardSecurityHandlerV4::create(with(r2, "R", 3), {}, "").error().text(),
            "V4 handler requires R=4, got R=3");
  EXPECT_EQ(PDFStandardSecurityHandlerV5::create(with(r6, "R", 4), {}, "").error().text(),
            "V5 handler requires R=5 or R=6, got R=4");
}

TEST(SecurityHandlerTest, LenientEntries) {
  const Fixture& r2 = fixture("rc4-40-r2.pdf");
  const Fixture& r3 = fixture("rc4-128-r3.pdf");
  // /Filter is not examined; /P counts with its low 32 bits; /Length clamps at 128.
  const std::pair<const Fixture*, Dict> opening[] = {
      {&r3, with(r3.encrypt, "Filter", PDFObject::name("Custom"))},
      {&r3, with(r3.encrypt, "Length", 256)},
      {&r2, with(r2.encrypt, "P", (std::int64_t{1} << 32) + *r2.encrypt.get("P")->int_if())},
      // Revision 3 compares only the first 16 bytes of /U.
      {&r3, with(r3.encrypt, "U",
                 PDFObject::string(r3.encrypt.get("U")->string_if()->substr(0, 16) + "other"))},
  };
  // Comparing the key, and not just the opening, shows that the changed entry had no influence on
  // it. Adding 2^32 to /P, for instance, leaves its low 32 bits as they were.
  for (const auto& [f, encrypt] : opening) {
    auto handler = open(encrypt, f->id, f->user_password);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(key_of(*handler), f->file_key);
  }
  // A /Length that is not an integer counts as 40 bits: the 128-bit file no longer opens.
  EXPECT_EQ(open_error(with(r3.encrypt, "Length", 128.0), r3.id, r3.user_password),
            "encryption error: Incorrect password");
  // Revision 2 compares the whole /U: two more bytes and neither password opens the file.
  const Dict long_u =
      with(r2.encrypt, "U", PDFObject::string(*r2.encrypt.get("U")->string_if() + "xx"));
  // The owner password fails as well, because that route also ends in a comparison with /U.
  for (const std::string& password : {r2.user_password, r2.owner_password}) {
    EXPECT_EQ(open_error(long_u, r2.id, password), "encryption error: Incorrect password");
  }
}

// Rebuilds the revision 2 key by hand: MD5 over the padded password, /O, the four bytes of /P and
// the document id, in that order, cut to the key length.
TEST(SecurityHandlerTest, PermissionsEnterTheKeyLowByteFirst) {
  const std::string o(32, 'o');
  const std::string docid = "document id";
  standard_keys::Rc4KeyParams params{
      .r = 2, .key_length = 5, .o = o, .p = 0xFFFFF0C0u, .docid = docid};  // P = -3904
  // With an empty password, all 32 padding bytes take the password's place.
  const std::array<std::uint8_t, 32> padding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                                0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                                0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                                0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  // 0xFFFFF0C0 split from its low end: C0, F0, FF, FF. The two lowest bytes differ from the rest,
  // so a reversed order would change the digest.
  const std::array<std::uint8_t, 4> p_bytes = {0xC0, 0xF0, 0xFF, 0xFF};
  Bytes expected =
      md5({padding, standard_keys::bytes_of(o), p_bytes, standard_keys::bytes_of(docid)});
  // Keeps the first 5 of the 16 digest bytes, to match key_length.
  expected.resize(5);
  EXPECT_EQ(standard_keys::compute_encryption_key(params, {}), expected);
}

// Revision 4 uses the first 32 bytes of a password and revision 6 the first 127, so a different
// tail after that point still gives the same key.
TEST(SecurityHandlerTest, LongPasswordsAreCut) {
  const Fixture& r4 = fixture("aes-128-r4-long-password.pdf");
  const Fixture& r6 = fixture("aes-256-r6-long-password.pdf");
  // These sizes make the cases meaningful: the first password must really be longer than the cut,
  // and the second must fill the limit exactly so that the added text lies wholly beyond it.
  ASSERT_GT(r4.user_password.size(), 32u);
  ASSERT_EQ(r6.user_password.size(), 127u);
  const std::pair<const Fixture*, std::string> cases[] = {
      {&r4, r4.user_password.substr(0, 32) + "different tail"},
      {&r6, r6.user_password + "beyond the limit"},
  };
  for (const auto& [f, password] : cases) {
    auto handler = open(f->encrypt, f->id, password);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(key_of(*handler), f->file_key);
  }
  // One byte fewer than the cut is refused, which shows that the 32nd byte still counts.
  EXPECT_EQ(open_error(r4.encrypt, r4.id, r4.user_password.substr(0, 31)),
            "encryption error: Incorrect password");
}

// Both spellings are prepared to "IX", the owner password: U+2168 through NFKC, and the other by
// dropping the soft hyphen.
TEST(SecurityHandlerTest, Revision6PasswordsGoThroughSaslPrep) {
  const Fixture& unicode = fixture("aes-256-r6-unicode.pdf");
  ASSERT_EQ(unicode.owner_password, "IX");
  for (std::string_view password : {"\u2168", "I\u00ADX"}) {
    auto handler = open(unicode.encrypt, unicode.id, password);
    ASSERT_NE(handler, nullptr) << password;
    EXPECT_EQ(key_of(*handler), unicode.file_key);
  }
  // The same preparation is not applied to revision 5.
  const Fixture& r5 = fixture("aes-256-r5.pdf");
  // Preparation would drop the soft hyphen and leave "user"; revision 5 takes the bytes as given
  // and so refuses them.
  EXPECT_EQ(open_error(r5.encrypt, r5.id, "us\u00ADer"), "encryption error: Incorrect password");
  // The same password opens the revision 6 file. The empty id list also shows that this revision
  // does without /ID.
  EXPECT_EQ(open_error(fixture("aes-256-r6.pdf").encrypt, {}, "us\u00ADer"), "opened");
}

TEST(SecurityHandlerTest, PaddedUserEntryKeepsOwnerPassword) {
  // Some writers pad /U beyond its 48 bytes; the owner hash covers only those 48.
  const Fixture& f = fixture("aes-256-r6.pdf");
  // 48 bytes plus 79 zeros make a /U of 127 bytes.
  const Dict padded = with(
      f.encrypt, "U", PDFObject::string(*f.encrypt.get("U")->string_if() + std::string(79, '\0')));
  // The owner password is the sensitive case, since its hash takes in /U; the user password shows
  // that the padding does not disturb the other route either.
  for (const std::string& password : {f.owner_password, f.user_password}) {
    auto handler = open(padded, f.id, password);
    ASSERT_NE(handler, nullptr) << password;
    EXPECT_EQ(key_of(*handler), f.file_key);
  }
}

// Strings and streams choose their filters separately through /StrF and /StmF. A missing choice
// means Identity, which returns the data unchanged. For revision 6, a method that does not fit its
// key also passes data through, and the file still opens.
TEST(SecurityHandlerTest, CryptFilterChoices) {
  const Fixture& r4 = fixture("aes-128-r4.pdf");
  const Fixture& r6 = fixture("aes-256-r6.pdf");
  const EncryptedObject& content = r4.streams.front();
  struct Case {
    const Fixture* f;
    Dict encrypt;
    bool strings_decrypted;
    bool streams_decrypted;
  };
  const Case cases[] = {
      {&r4, without(r4.encrypt, "StmF"), true, false},
      {&r4, with(r4.encrypt, "StrF", PDFObject::name("Identity")), false, true},
      {&r4, without(without(r4.encrypt, "StrF"), "StmF"), false, false},  // Identity
      {&r6, with(r6.encrypt, "CF/StdCF/CFM", PDFObject::name("V2")), false, false},
      {&r6, with(r6.encrypt, "CF/StdCF/CFM", PDFObject::name("AESV2")), false, false},
      {&r6, with(r6.encrypt, "CF/StdCF/CFM", PDFObject::name("None")), false, false},
      {&r6, with(r6.encrypt, "CF/StdCF/CFM", 3), false, false},  // not a name: Identity
  };
  for (const auto& c : cases) {
    auto handler = open(c.encrypt, c.f->id, c.f->user_password);
    ASSERT_NE(handler, nullptr);
    const EncryptedObject& s = c.f->string;
    const EncryptedObject& stream = c.f->streams.front();
    // Where no decryption is expected, the result must equal the encrypted input byte for byte,
    // not be empty or an error.
    EXPECT_EQ(handler->decrypt_string(s.objid, s.genno, s.encrypted),
              c.strings_decrypted ? s.decrypted : s.encrypted);
    EXPECT_EQ(decrypt_stream(*handler, stream),
              c.streams_decrypted ? stream.decrypted : stream.encrypted);
  }
  // A revision 4 handler has no AES-256 key: AESV3 data is passed through.
  auto aesv3 = open(with(r4.encrypt, "CF/StdCF/CFM", PDFObject::name("AESV3")), r4.id, "user");
  ASSERT_NE(aesv3, nullptr);
  EXPECT_EQ(decrypt_stream(*aesv3, content), content.encrypted);
}

// This fixture leaves its metadata in clear, so a stream whose /Type is Metadata must come back
// untouched.
TEST(SecurityHandlerTest, MetadataExemptionCoversOnlyMetadataStreams) {
  const Fixture& f = fixture("aes-128-r4-cleartext-metadata.pdf");
  auto handler = open(f.encrypt, f.id, f.user_password);
  ASSERT_NE(handler, nullptr);
  const EncryptedObject& metadata = f.streams.back();
  // The test depends on the manifest listing the metadata stream last.
  ASSERT_EQ(metadata.type, "Metadata");
  EXPECT_EQ(decrypt_stream(*handler, metadata), metadata.encrypted);
  // Other streams, and strings (which carry no /Type), are still decrypted.
  const EncryptedObject& content = f.streams.front();
  EXPECT_EQ(decrypt_stream(*handler, content), content.decrypted);
  // Stream bytes can be fed to decrypt_string here because strings and streams of this file share
  // one method and the object key is derived from the same two numbers.
  EXPECT_EQ(handler->decrypt_string(content.objid, content.genno, content.encrypted),
            content.decrypted);
  // An empty dictionary is no metadata stream.
  EXPECT_EQ(handler->decrypt_stream(content.objid, content.genno, content.encrypted, Dict()),
            content.decrypted);
}

// Encrypts its own payloads under a key rebuilt by hand, to reach lengths and padding bytes the
// fixtures do not contain.
TEST(SecurityHandlerTest, AesPayloadEdges) {
  const Fixture& f = fixture("aes-128-r4.pdf");
  auto handler = open(f.encrypt, f.id, f.user_password);
  ASSERT_NE(handler, nullptr);
  // Its three low bytes all differ, so a wrong byte order in the key derivation would show.
  const std::uint32_t objid = 0x010203;
  const std::uint16_t genno = 7;
  const std::array<std::uint8_t, 5> numbers = {0x03, 0x02, 0x01, 0x07, 0x00};
  const std::array<std::uint8_t, 4> salt = {'s', 'A', 'l', 'T'};
  // The AES object key is MD5 over the file key, the object number as three bytes and the
  // generation as two, both low byte first, and then the salt.
  const Bytes object_key = md5({f.file_key, numbers, salt});
  const Bytes iv(16, 0x5A);
  // Puts the IV in front of the ciphertext, as the handler expects it. The plaintext must already
  // be whole blocks: no padding is added here, so each case controls its own last byte.
  auto sealed = [&](Bytes plain) {
    Bytes out = iv;
    Bytes body = *aes_cbc_encrypt(object_key, iv, plain);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Bytes block(16, 'a');
  struct Case {
    Bytes data;
    Bytes expected;
  };
  // The last plaintext byte is read as the padding length, valid from 1 to 16. 0x00 and 0x11,
  // which is 17, fall outside that range, so the block is returned whole; four bytes of 0x04 are
  // removed, leaving 16 - 4 = 12.
  Bytes last00 = block, last11 = block, padded4 = block;
  last00.back() = 0x00;
  last11.back() = 0x11;
  std::fill(padded4.end() - 4, padded4.end(), 0x04);
  // Data shorter than the 16-byte IV is returned unchanged, and an IV alone decrypts to nothing.
  // With 40 bytes, 24 remain after the IV, one and a half blocks, so that input is returned
  // unchanged too.
  const Case cases[] = {
      {Bytes(15, 1), Bytes(15, 1)},      {Bytes(16, 1), Bytes()},
      {Bytes(40, 1), Bytes(40, 1)},  // not whole blocks after the IV
      {sealed(last00), last00},          {sealed(last11), last11},
      {sealed(padded4), Bytes(12, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handler->decrypt_string(objid, genno, c.data), c.expected);
  }
}

}  // namespace
}  // namespace kordune
