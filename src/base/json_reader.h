// A strict JSON reader for files whose errors the user reads, with the message and the
// place ("missing field `folders` at line 3 column 1"). It follows one fixed grammar: a
// syntax error is placed at the byte it was looking at, a record error (missing or
// duplicate field, wrong kind, wrong length) once the record's closing bracket has been
// read. Values under keys a record does not know are checked and skipped without being
// built and without a nesting limit; everything else nests at most 127 levels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace vellora::base {

class StrictJsonParser;

// The reads a format is built from; each reads the value that comes next.
class StrictJsonReader {
 public:
  // A field of a record: its key, whether it must be there, and how its value is read.
  struct Field {
    const char* key;
    bool required;
    std::function<void()> read;
    bool seen = false;
  };

  // A string.
  std::string text_value();
  // Any value; an object's members are held in byte order of their keys, a key given
  // twice keeps its last value.
  nlohmann::json any_value();
  // None for null, else any_value.
  std::optional<nlohmann::json> null_or_value();
  // A sequence, each element read by `element`.
  void sequence(const std::function<void()>& element);
  // A record called `name` (named in messages), as an object with its keys in any order
  // or as an array holding its fields in order.
  void record(const std::string& name, std::vector<Field>& fields);

 private:
  friend Result<Unit> read_strict_json(std::string_view text,
                                       const std::function<void(StrictJsonReader&)>& read);
  explicit StrictJsonReader(StrictJsonParser& parser) : parser_(parser) {}
  StrictJsonParser& parser_;
};

// Reads `text` by `read`, then allows nothing but white space after it. The error is
// the reader's message followed by " at line L column C".
Result<Unit> read_strict_json(std::string_view text,
                              const std::function<void(StrictJsonReader&)>& read);

}  // namespace vellora::base
