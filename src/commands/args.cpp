/*
 * Parses a command's JSON arguments once and serves typed, keyed reads from the result. load()
 * tries simdjson first and, only when it refuses, normalises the text through nlohmann and parses
 * that with simdjson again. Every reader then checks the bytes flag, looks the key up through
 * Parsed::find, checks the type and throws ArgError through fail() on any mismatch.
 */
#include "commands/args.h"

#include <simdjson.h>

#include "base/json_describe.h"
#include "commands/writers.h"

namespace vellora::commands {

namespace dom = simdjson::dom;

// The parsed arguments: simdjson's view for every text it takes. The few texts it
// refuses that the page's JSON rules still allow (integers past 64 bits, nesting past
// its depth limit, a byte order mark) are read by nlohmann and handed over as
// simdjson text again, so that every call is read by one set of readers.
struct Args::Parsed {
  dom::parser parser;
  // `root` is only valid while `parser` holds its document, so the two live together in Parsed.
  dom::element root;
  // Stays false until a parse succeeds with an object at the top, so a failed parse, an array or a
  // scalar makes every key absent.
  bool object = false;

  bool parse(std::string_view text, size_t depth = simdjson::DEFAULT_MAX_DEPTH) {
    // Only a non-default depth sizes the parser explicitly; otherwise parse() allocates as needed.
    if (depth != simdjson::DEFAULT_MAX_DEPTH &&
        parser.allocate(text.size(), depth) != simdjson::SUCCESS)
      return false;
    // `true` lets simdjson copy the text into a padded buffer of its own, since a string_view
    // carries no padding.
    if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) return false;
    object = root.is_object();
    return true;
  }

  // The member under `key`; with repeated keys the last one counts, as it does for
  // nlohmann. Null element type (none) when absent.
  std::optional<dom::element> find(const char* key) const {
    if (!object) return std::nullopt;
    std::optional<dom::element> found;
    const std::string_view k(key);
    const dom::object members = root.get_object().value_unsafe();
    // Every member is scanned rather than stopping at the first match, so {"path":"a","path":"b"}
    // reads "b".
    for (auto field : members)
      if (field.key == k) found = field.value;
    return found;
  }
};

namespace {

// Puts the offending value into the wording of the rejection text; arrays and objects are named
// only by kind.
std::string describe(const dom::element& v) {
  using base::ValueWords;
  switch (v.type()) {
    case dom::element_type::NULL_VALUE:
      return base::describe_null(ValueWords::Json);
    case dom::element_type::BOOL:
      return base::describe_bool(v.get_bool().value_unsafe());
    case dom::element_type::UINT64:
      return base::describe_integer(v.get_uint64().value_unsafe());
    case dom::element_type::INT64:
      return base::describe_integer(v.get_int64().value_unsafe());
    case dom::element_type::DOUBLE:
      return base::describe_float(v.get_double().value_unsafe(), ValueWords::Json);
    case dom::element_type::STRING:
      return base::describe_string(v.get_string().value_unsafe(), ValueWords::Json);
    case dom::element_type::ARRAY:
      return base::describe_sequence();
    case dom::element_type::OBJECT:
      return base::describe_map();
  }
  return "value";
}

std::string string_of(const dom::element& v) {
  return std::string(v.get_string().value_unsafe());
}

}  // namespace

// `command_` is only a view, so the name must outlive the Args; dispatch passes names from its
// static table. A bytes Args never gets `parsed_`, which is never reached because every reader
// checks `bytes_` first.
Args::Args(std::string_view command, bool bytes) : command_(command), bytes_(bytes) {}

Args::Args(std::string_view command, std::string_view json_text) : Args(command, false) {
  load(json_text);
}

void Args::load(std::string_view json_text) {
  parsed_ = std::make_unique<Parsed>();
  if (parsed_->parse(json_text)) return;
  // With exceptions off, invalid text yields a discarded value instead of throwing.
  const nlohmann::json value = nlohmann::json::parse(json_text, nullptr, false);
  // Text neither parser accepts keeps the fresh Parsed, whose object flag is still false.
  if (value.is_discarded()) return;
  // Nesting never runs deeper than the text is long.
  const std::string again = value.dump();
  // A second refusal also leaves the arguments with no keys.
  if (!parsed_->parse(again, again.size() + 1)) parsed_->object = false;
}

Args Args::bytes_payload(std::string_view command) {
  return Args(command, true);
}

Args::~Args() = default;
Args::Args(Args&&) noexcept = default;

// Every rejection reads "invalid args `key` for command `name`: detail"; a missing path for
// open_file ends "command open_file missing required key path".
void Args::fail(const char* key, const std::string& detail) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                 "`: " + detail);
}

void Args::require_not_bytes(const char* key) const {
  if (bytes_)
    fail(key, "command " + std::string(command_) + " expected a value for key " + key +
                  " but the IPC call used a bytes payload");
}

std::string Args::text(const char* key) const {
  require_not_bytes(key);
  auto v = parsed_->find(key);
  if (!v) fail(key, "command " + std::string(command_) + " missing required key " + key);
  if (!v->is_string()) fail(key, "invalid type: " + describe(*v) + ", expected a string");
  return string_of(*v);
}

std::optional<std::string> Args::opt_text(const char* key) const {
  require_not_bytes(key);
  auto v = parsed_->find(key);
  // A JSON null counts as absent for the optional readers, while text() rejects it as the wrong
  // type.
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(key, "invalid type: " + describe(*v) + ", expected a string");
  return string_of(*v);
}

std::optional<bool> Args::opt_flag(const char* key) const {
  require_not_bytes(key);
  auto v = parsed_->find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_bool()) fail(key, "invalid type: " + describe(*v) + ", expected a boolean");
  return v->get_bool().value_unsafe();
}

std::vector<std::string> Args::text_list(const char* key) const {
  require_not_bytes(key);
  auto v = parsed_->find(key);
  if (!v) fail(key, "command " + std::string(command_) + " missing required key " + key);
  if (!v->is_array()) fail(key, "invalid type: " + describe(*v) + ", expected a sequence");
  const dom::array items = v->get_array().value_unsafe();
  std::vector<std::string> out;
  out.reserve(items.size());
  for (dom::element e : items) {
    // The first non-string item rejects the whole list, named by the list's key.
    if (!e.is_string()) fail(key, "invalid type: " + describe(e) + ", expected a string");
    out.push_back(string_of(e));
  }
  return out;
}

uint64_t Args::u64(const char* key) const {
  require_not_bytes(key);
  auto v = parsed_->find(key);
  if (!v) fail(key, "command " + std::string(command_) + " missing required key " + key);
  // A non-negative integer may be held as either simdjson integer type, so both are accepted; a
  // negative one is a bad value, and a float such as 5.0 is a bad type.
  if (v->type() == dom::element_type::UINT64) return v->get_uint64().value_unsafe();
  if (v->type() == dom::element_type::INT64) {
    const int64_t n = v->get_int64().value_unsafe();
    if (n < 0) fail(key, "invalid value: " + describe(*v) + ", expected u64");
    return static_cast<uint64_t>(n);
  }
  fail(key, "invalid type: " + describe(*v) + ", expected u64");
}

}  // namespace vellora::commands
