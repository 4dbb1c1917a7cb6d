/*
 * Parses JSON with a byte cursor over the caller's text. read_strict_json builds a
 * StrictJsonParser and a StrictJsonReader that forwards every read to it, runs the caller's
 * callback, then rejects anything but white space after it. Each failure is thrown as a Fail.
 * Syntax errors carry their offset when thrown; record errors carry none until placed() stamps the
 * cursor offset, and by then bracketed() has usually read the record's closing bracket. Built
 * values count their nesting down in depth_ through a Level per bracket, while skip_value keeps
 * its own bracket stack and does not recurse.
 */
#include "base/json_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/hex.h"
#include "base/json_describe.h"

namespace vellora::base {
namespace {

// The exception every parse step throws; read_strict_json catches it and turns message and offset
// into the returned error.
struct Fail {
  std::string message;
  std::optional<size_t> at;  // none until the record that raised it is closed
};

// A record error starts with no offset, so the enclosing placed() gives it the cursor offset after
// bracketed() has tried to read the closing bracket.
Fail record_error(std::string message) {
  return Fail{std::move(message), std::nullopt};
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Encodes a code point as one to four UTF-8 bytes by range; for example 0xE9 falls in the second
// range and becomes 0xC3 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A parsed number: kind says which one of u, i and f holds it, and the other two stay zero.
struct Number {
  enum Kind { Unsigned, Signed, Float } kind;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;

  // Text for a wrong-type message; Float leaves the switch and gets the float wording.
  std::string describe() const {
    switch (kind) {
      case Unsigned:
        return describe_integer(u);
      case Signed:
        return describe_integer(i);
      case Float:
        break;
    }
    return describe_float(f, ValueWords::Debug);
  }
  nlohmann::json json() const {
    switch (kind) {
      case Unsigned:
        return nlohmann::json(u);
      case Signed:
        return nlohmann::json(i);
      case Float:
        break;
    }
    return nlohmann::json(f);
  }
};

}  // namespace

class StrictJsonParser {
 public:
  explicit StrictJsonParser(std::string_view text) : s_(text) {}

  std::string position_text(size_t index) const {
    size_t line_start = 0;
    size_t line = 1;
    for (size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
  }

  // ---- the reader's public reads ----
  void document(const std::function<void(StrictJsonReader&)>& read, StrictJsonReader& reader) {
    // The whole document is the caller's reads; any non-space byte left over is an error placed at
    // that byte, while EOF right after passes.
    read(reader);
    if (skip_ws() >= 0) peek_error("trailing characters");
  }

  // Only a leading 'n' is taken as null here; a bad literal such as "nul" fails inside ident, and
  // every other byte goes to any_value.
  std::optional<nlohmann::json> null_or_value() {
    if (skip_ws() == 'n') {
      eat();
      ident("ull");
      return std::nullopt;
    }
    return any_value();
  }

  void sequence(const std::function<void()>& element) {
    // value_start runs outside placed, so its EOF error keeps its own offset. Each element
    // callback reads the value at the cursor; if it reads nothing, next_element sees the same byte
    // again and reports a missing comma.
    int c = value_start();
    placed([&] {
      if (c != '[') invalid_type("a sequence");
      bracketed('[', [&] {
        bool first = true;
        while (next_element(first)) element();
      });
      // placed needs a return type, hence the dummy 0.
      return 0;
    });
  }

  // ---- position and errors ----
  [[noreturn]] void error(std::string m) const { throw Fail{std::move(m), i_}; }
  // Stamps one past the unconsumed byte at the cursor, clamped to the text length so an EOF error
  // points at the end.
  [[noreturn]] void peek_error(std::string m) const {
    throw Fail{std::move(m), std::min(s_.size(), i_ + 1)};
  }
  // Leaves an offset that is already set, so only record errors take the current cursor.
  void fix(Fail& f) const {
    if (!f.at) f.at = i_;
  }

  // peek and next answer -1 at the end, the _or_null forms 0; 0 suits the digit and sign tests,
  // where the end is just another byte that does not match.
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }
  int next_or_null() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : 0; }
  void eat() { ++i_; }
  // Skips JSON's four white-space bytes and answers the byte then at the cursor, or -1 at the end.
  int skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
      ++i_;
    return peek();
  }

  // One nesting level for the value whose bracket is at the cursor.
  class Level {
   public:
    // depth_ starts at 128 and each nested bracket takes one, so the 128th level reaches 0 and
    // fails, allowing 127. Once built, the destructor gives the level back even when the body
    // throws.
    explicit Level(StrictJsonParser& r) : r_(r) {
      if (--r_.depth_ == 0) r_.peek_error("recursion limit exceeded");
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    ~Level() { ++r_.depth_; }

   private:
    StrictJsonParser& r_;
  };

  // Runs the body of a bracketed value, then reads its closing bracket whatever the
  // body did; the body's error wins over the bracket's.
  template <class F>
  void bracketed(char open, F body) {
    // The Level is taken before the opening bracket is eaten, so a depth error points at that
    // bracket.
    Level level(*this);
    eat();
    // A body error is held, not thrown, so the closing bracket is still read; for a record error
    // this moves the cursor past that bracket before placed() stamps it.
    std::optional<Fail> err;
    try {
      body();
    } catch (Fail& f) {
      err = std::move(f);
    }
    std::optional<Fail> end_err;
    try {
      open == '[' ? end_seq() : end_map();
    } catch (Fail& f) {
      end_err = std::move(f);
    }
    if (err) throw std::move(*err);
    if (end_err) throw std::move(*end_err);
  }

  // Reached when the body stops taking elements, as a record array does after its last field. With
  // two fields, "[1,2,]" gives trailing comma and "[1,2,3]" gives trailing characters at the 3.
  void end_seq() {
    int c = skip_ws();
    if (c == ']') {
      eat();
    } else if (c == ',') {
      eat();
      if (skip_ws() == ']') peek_error("trailing comma");
      peek_error("trailing characters");
    } else if (c >= 0) {
      peek_error("trailing characters");
    } else {
      peek_error("EOF while parsing a list");
    }
  }

  // After an object body only the closing brace is accepted; a comma here is reported as a
  // trailing comma.
  void end_map() {
    int c = skip_ws();
    if (c == '}') {
      eat();
    } else if (c == ',') {
      peek_error("trailing comma");
    } else if (c >= 0) {
      peek_error("trailing characters");
    } else {
      peek_error("EOF while parsing an object");
    }
  }

  // Past the comma before the next item of a list or object, which ends at `close`:
  // answers the item's first character, or `close` when there is none.
  int next_item(bool& first, char close, const char* expected, const char* eof) {
    // For the first item a comma is not eaten but returned as the item's first byte, and the value
    // read then refuses it; after the first item a comma is required and is eaten. In "[1 2]" the
    // 2 comes with first false and no comma, so "expected `,` or `]`"; in "[1,]" the ']' after the
    // comma is a trailing comma.
    int c = skip_ws();
    if (c == close) return c;
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
    } else if (c >= 0) {
      if (!first) peek_error(expected);
      first = false;
    } else {
      peek_error(eof);
    }
    if (c == close) peek_error("trailing comma");
    if (c < 0) peek_error("EOF while parsing a value");
    return c;
  }

  // True when another element follows; the cursor is then on it.
  bool next_element(bool& first) {
    return next_item(first, ']', "expected `,` or `]`", "EOF while parsing a list") != ']';
  }

  // The next key, or none at the closing brace.
  std::optional<std::string> next_key(bool& first) {
    // Keys are strings with escapes decoded by string_body; the colon is left to the caller.
    const int c = next_item(first, '}', "expected `,` or `}`", "EOF while parsing an object");
    if (c == '}') return std::nullopt;
    if (c == '"') {
      eat();
      return string_body();
    }
    peek_error("key must be a string");
  }

  void colon() {
    int c = skip_ws();
    if (c == ':') {
      eat();
    } else if (c >= 0) {
      peek_error("expected `:`");
    } else {
      peek_error("EOF while parsing an object");
    }
  }

  // Checks the rest of a literal whose first letter was eaten; a mismatch is stamped one past the
  // wrong byte, since next() consumed it.
  void ident(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      int c = next();
      if (c < 0) error("EOF while parsing a value");
      if (c != static_cast<unsigned char>(*p)) error("expected ident");
    }
  }

  // ---- strings ----
  void skip_plain() {
    // Stops at a quote, a backslash or a control byte; bytes 0x80 and above pass unchanged and are
    // copied as they stand.
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
  }

  uint16_t hex_escape() {
    if (i_ + 4 > s_.size()) {
      i_ = s_.size();
      error("EOF while parsing a string");
    }
    const char* h = s_.data() + i_;
    i_ += 4;
    uint16_t n = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_value(h[k]);
      if (digit < 0) error("invalid escape");
      n = static_cast<uint16_t>((n << 4) | digit);
    }
    return n;
  }

  int peek_or_eof() {
    int c = peek();
    if (c < 0) error("EOF while parsing a string");
    return c;
  }

  void unicode_escape(std::string& out) {
    uint16_t n = hex_escape();
    if (n >= 0xDC00 && n <= 0xDFFF) error("lone leading surrogate in hex escape");
    if (n < 0xD800 || n > 0xDBFF) {
      append_utf8(out, n);
      return;
    }
    for (char want : {'\\', 'u'}) {
      if (peek_or_eof() != want) {
        // The wrong byte is eaten before the error so the stamp lands just past it.
        eat();
        error("unexpected end of hex escape");
      }
      eat();
    }
    uint16_t n2 = hex_escape();
    if (n2 < 0xDC00 || n2 > 0xDFFF) error("lone leading surrogate in hex escape");
    append_utf8(out, ((static_cast<uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  }

  // The text of a string whose opening quote has been read.
  std::string string_body() {
    // Plain runs are appended in one piece from start to the stop byte, and start moves past each
    // escape.
    std::string out;
    size_t start = i_;
    for (;;) {
      skip_plain();
      if (i_ == s_.size()) error("EOF while parsing a string");
      char c = s_[i_];
      if (c == '"') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        return out;
      }
      if (c == '\\') {
        out.append(s_.substr(start, i_ - start));
        ++i_;
        int e = next();
        if (e < 0) error("EOF while parsing a string");
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u':
            unicode_escape(out);
            break;
          default:
            error("invalid escape");
        }
        start = i_;
        continue;
      }
      // The control byte is consumed first so the error is stamped just past it.
      ++i_;
      error("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }

  void skip_string_body() {
    for (;;) {
      skip_plain();
      if (i_ == s_.size()) error("EOF while parsing a string");
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        return;
      }
      if (c != '\\') error("control character (\\u0000-\\u001F) found while parsing a string");
      ++i_;
      int e = next();
      if (e < 0) error("EOF while parsing a string");
      switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          hex_escape();
          break;
        default:
          error("invalid escape");
      }
    }
  }

  // ---- numbers ----
  // Reads the digits after the first; `start` is where the number's text began.
  Number integer(bool positive, size_t start) {
    int c = next();
    if (c < 0) error("EOF while parsing a value");
    if (c == '0') {
      if (is_digit(peek_or_null())) peek_error("invalid number");
      return after_integer(positive, 0, start);
    }
    if (c < '1' || c > '9') error("invalid number");
    uint64_t sig = static_cast<uint64_t>(c - '0');
    for (;;) {
      int d = peek_or_null();
      if (!is_digit(d)) return after_integer(positive, sig, start);
      uint64_t digit = static_cast<uint64_t>(d - '0');
      // Checked before sig*10+digit: UINT64_MAX is 1844674407370955161 tens plus 5, so a larger
      // sig, or that sig with a digit of 6 or more, would overflow. The rest of the number is then
      // read to its end and parsed as a double: 18446744073709551616 becomes the double 2^64.
      if (sig >= UINT64_MAX / 10 && (sig > UINT64_MAX / 10 || digit > UINT64_MAX % 10)) {
        while (is_digit(peek_or_null())) eat();
        int x = peek_or_null();
        if (x == '.') return float_number(decimal(start), start);
        if (x == 'e' || x == 'E') return float_number(exponent(start), start);
        return float_number(true, start);
      }
      eat();
      sig = sig * 10 + digit;
    }
  }

  Number after_integer(bool positive, uint64_t sig, size_t start) {
    int x = peek_or_null();
    if (x == '.') return float_number(decimal(start), start);
    if (x == 'e' || x == 'E') return float_number(exponent(start), start);
    if (positive) return Number{Number::Unsigned, sig};
    // The unsigned negation wraps: sig 5 gives -5, and sig 2^63 gives INT64_MIN and stays signed,
    // while 2^63+1 wraps to 2^63−1, which is not negative, and so does 0.
    int64_t neg = static_cast<int64_t>(0 - sig);
    // -0 and magnitudes past the signed range become doubles.
    if (neg >= 0) return Number{Number::Float, 0, 0, -static_cast<double>(sig)};
    return Number{Number::Signed, 0, neg};
  }

  // Reads the fraction; answers whether the value must still be computed (false
  // when it is fixed already, which only the exponent path uses).
  bool decimal(size_t start) {
    eat();
    bool any = false;
    while (is_digit(peek_or_null())) {
      eat();
      any = true;
    }
    if (!any) {
      if (peek() >= 0) peek_error("invalid number");
      peek_error("EOF while parsing a value");
    }
    int x = peek_or_null();
    if (x == 'e' || x == 'E') return exponent(start);
    return true;
  }

  bool exponent(size_t start) {
    // mantissa_end marks the 'e' and bounds the text searched for a non-zero digit when the
    // exponent overflows int32. Such an exponent is accepted only when the result is surely zero:
    // "0e9999999999" and "1e-9999999999" answer false, so float_number gives a signed zero, while
    // "1e9999999999" is out of range. Exponents that fit are left to strtod.
    size_t mantissa_end = i_;
    eat();
    bool positive_exp = true;
    int x = peek_or_null();
    if (x == '+') {
      eat();
    } else if (x == '-') {
      eat();
      positive_exp = false;
    }
    int c = next();
    if (c < 0) error("EOF while parsing a value");
    if (!is_digit(c)) error("invalid number");
    int32_t exp = c - '0';
    while (is_digit(peek_or_null())) {
      int digit = peek_or_null() - '0';
      eat();
      if (exp >= INT32_MAX / 10 && (exp > INT32_MAX / 10 || digit > INT32_MAX % 10)) {
        bool zero = std::none_of(s_.begin() + static_cast<long>(start),
                                 s_.begin() + static_cast<long>(mantissa_end),
                                 [](char ch) { return ch >= '1' && ch <= '9'; });
        if (!zero && positive_exp) error("number out of range");
        while (is_digit(peek_or_null())) eat();
        return false;
      }
      exp = exp * 10 + digit;
    }
    return true;
  }

  Number float_number(bool compute, size_t start) {
    // The sign is read from the text because integer() has folded it away; it is used only for the
    // forced zero.
    const bool negative = s_[start] == '-';
    if (!compute) {
      return Number{Number::Float, 0, 0, negative ? -0.0 : 0.0};
    }
    // Copied because a string_view need not end in the NUL that strtod needs; an infinite result,
    // as from 1e400, is out of range.
    std::string text(s_.substr(start, i_ - start));
    double d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d)) error("number out of range");
    return Number{Number::Float, 0, 0, d};
  }

  // Checks the number grammar after any '-' without computing a value, so no range limit applies:
  // 1e99999 passes here though any_value refuses it. A '-' at the end reads as 0 and fails as an
  // invalid number, not as EOF.
  void skip_integer() {
    int c = next_or_null();
    if (c == '0') {
      if (is_digit(peek_or_null())) peek_error("invalid number");
    } else if (c >= '1' && c <= '9') {
      while (is_digit(peek_or_null())) eat();
    } else {
      error("invalid number");
    }
    int x = peek_or_null();
    if (x == '.') {
      eat();
      bool any = false;
      while (is_digit(peek_or_null())) {
        eat();
        any = true;
      }
      if (!any) peek_error("invalid number");
      x = peek_or_null();
    }
    if (x == 'e' || x == 'E') {
      eat();
      int sign = peek_or_null();
      if (sign == '+' || sign == '-') eat();
      if (!is_digit(next_or_null())) error("invalid number");
      while (is_digit(peek_or_null())) eat();
    }
  }

  // ---- values ----
  // What stands at the cursor, for a message saying it is of the wrong kind.
  [[noreturn]] void invalid_type(const char* expected) {
    std::string found;
    const size_t start = i_;
    switch (peek_or_null()) {
      case 'n':
        eat();
        ident("ull");
        found = describe_null(ValueWords::Debug);
        break;
      case 't':
        eat();
        ident("rue");
        found = describe_bool(true);
        break;
      case 'f':
        eat();
        ident("alse");
        found = describe_bool(false);
        break;
      case '-':
        eat();
        found = integer(false, start).describe();
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        found = integer(true, start).describe();
        break;
      case '"':
        eat();
        found = describe_string(string_body(), ValueWords::Debug);
        break;
      case '[':
        found = describe_sequence();
        break;
      case '{':
        found = describe_map();
        break;
      default:
        peek_error("expected value");
    }
    error("invalid type: " + found + ", expected " + expected);
  }

  // Runs a typed read; a record error inside it is placed where it ended.
  template <class F>
  auto placed(F read) -> decltype(read()) {
    try {
      return read();
    } catch (Fail& f) {
      fix(f);
      throw;
    }
  }

  // Skips white space and refuses EOF; the answer is the value's first byte, still unconsumed.
  int value_start() {
    int c = skip_ws();
    if (c < 0) peek_error("EOF while parsing a value");
    return c;
  }

  std::string text_value() {
    int c = value_start();
    return placed([&] {
      if (c != '"') invalid_type("a string");
      eat();
      return string_body();
    });
  }

  // Builds the value by recursion, each array or object level guarded by bracketed's Level; object
  // members go into a nlohmann object through operator[].
  nlohmann::json any_value() {
    int c = value_start();
    return placed([&]() -> nlohmann::json {
      const size_t start = i_;
      switch (c) {
        case 'n':
          eat();
          ident("ull");
          return nlohmann::json(nullptr);
        case 't':
          eat();
          ident("rue");
          return nlohmann::json(true);
        case 'f':
          eat();
          ident("alse");
          return nlohmann::json(false);
        case '-':
          eat();
          return integer(false, start).json();
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          return integer(true, start).json();
        case '"':
          eat();
          return nlohmann::json(string_body());
        case '[': {
          nlohmann::json a = nlohmann::json::array();
          bracketed('[', [&] {
            bool first = true;
            while (next_element(first)) a.push_back(any_value());
          });
          return a;
        }
        case '{': {
          nlohmann::json o = nlohmann::json::object();
          bracketed('{', [&] {
            bool first = true;
            while (auto key = next_key(first)) {
              colon();
              o[*key] = any_value();  // a later duplicate replaces the earlier
            }
          });
          return o;
        }
        default:
          peek_error("expected value");
      }
    });
  }

  // A value under a key the record does not know: checked, not built, any depth.
  void skip_value() {
    std::string open;  // brackets still open, outermost first
    std::optional<char> enclosing;
    for (;;) {
      int c = skip_ws();
      if (c < 0) peek_error("EOF while parsing a value");
      std::optional<char> frame;
      switch (c) {
        case 'n':
          eat();
          ident("ull");
          break;
        case 't':
          eat();
          ident("rue");
          break;
        case 'f':
          eat();
          ident("alse");
          break;
        case '-':
          eat();
          skip_integer();
          break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          skip_integer();
          break;
        case '"':
          eat();
          skip_string_body();
          break;
        case '[':
        case '{':
          if (enclosing) open += *enclosing;
          enclosing.reset();
          eat();
          frame = static_cast<char>(c);
          break;
        default:
          peek_error("expected value");
      }
      bool accept_comma;
      char fr;
      if (frame) {
        // Just after an opening bracket a comma is refused, and an immediate close makes an empty
        // container.
        accept_comma = false;
        fr = *frame;
      } else if (enclosing) {
        accept_comma = true;
        fr = *enclosing;
        enclosing.reset();
      } else if (!open.empty()) {
        accept_comma = true;
        fr = open.back();
        open.pop_back();
      } else {
        return;
      }
      // Trace "[1,{}]": '[' opens a frame, and the 1 is read as its first item; the comma keeps
      // '[' as enclosing; '{' pushes '[' onto open; '}' at once closes the empty object and pops
      // '['; ']' then closes it with open empty, so the walk returns.
      for (;;) {
        int d = skip_ws();
        if (d == ',' && accept_comma) {
          eat();
          break;
        }
        if ((d == ']' && fr == '[') || (d == '}' && fr == '{')) {
          eat();
          if (open.empty()) return;
          fr = open.back();
          open.pop_back();
          accept_comma = true;
          continue;
        }
        if (d >= 0) {
          if (accept_comma) peek_error(fr == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
          break;
        }
        peek_error(fr == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      }
      // An object item starts with a string key and a colon, both checked but not kept.
      if (fr == '{') {
        int d = skip_ws();
        if (d == '"') {
          eat();
        } else if (d >= 0) {
          peek_error("key must be a string");
        } else {
          peek_error("EOF while parsing an object");
        }
        skip_string_body();
        colon();
      }
      // The next value read belongs to fr.
      enclosing = fr;
    }
  }

  // ---- records ----
  using Field = StrictJsonReader::Field;

  // A record as an object with its keys in any order, or as an array holding its
  // fields in order.
  void record(const std::string& name, std::vector<Field>& fields) {
    int c = value_start();
    placed([&] {
      if (c == '[') {
        bracketed('[', [&] {
          bool first = true;
          for (size_t k = 0; k < fields.size(); ++k) {
            if (!next_element(first))
              throw record_error("invalid length " + std::to_string(k) + ", expected struct " +
                                 name + " with " + std::to_string(fields.size()) + " elements");
            fields[k].read();
          }
        });
      } else if (c == '{') {
        bracketed('{', [&] {
          bool first = true;
          while (auto key = next_key(first)) {
            auto f = std::find_if(fields.begin(), fields.end(),
                                  [&](const Field& x) { return *key == x.key; });
            // The duplicate check runs before the colon, and end_map then stops there, so the
            // error is stamped at the colon after the key. seen is set only here and never
            // cleared, so a field already marked on entry counts as a duplicate at its first
            // occurrence.
            if (f != fields.end() && f->seen)
              throw record_error(std::string("duplicate field `") + f->key + "`");
            colon();
            if (f == fields.end()) {
              skip_value();
            } else {
              f->read();
              f->seen = true;
            }
          }
          for (const auto& f : fields)
            if (f.required && !f.seen)
              throw record_error(std::string("missing field `") + f.key + "`");
        });
      } else {
        // The expected text reads "struct " followed by the record's name.
        invalid_type(("struct " + name).c_str());
      }
      return 0;
    });
  }

  // Not owned: the text must outlive the parser.
  std::string_view s_;
  // Byte offset of the cursor; every stamp is taken from it.
  size_t i_ = 0;
  // Nesting levels left; see Level.
  int depth_ = 128;
};

// Each public read forwards to the parser the reader references; the reader's constructor is
// private, so read_strict_json is where one is built.
std::string StrictJsonReader::text_value() {
  return parser_.text_value();
}
nlohmann::json StrictJsonReader::any_value() {
  return parser_.any_value();
}
std::optional<nlohmann::json> StrictJsonReader::null_or_value() {
  return parser_.null_or_value();
}
void StrictJsonReader::sequence(const std::function<void()>& element) {
  parser_.sequence(element);
}
void StrictJsonReader::record(const std::string& name, std::vector<Field>& fields) {
  parser_.record(name, fields);
}

Result<Unit> read_strict_json(std::string_view text,
                              const std::function<void(StrictJsonReader&)>& read) {
  StrictJsonParser parser(text);
  StrictJsonReader reader(parser);
  try {
    parser.document(read, reader);
    return Unit{};
  } catch (Fail& f) {
    return make_error(f.message + parser.position_text(f.at.value_or(0)));
  }
}

}  // namespace vellora::base
