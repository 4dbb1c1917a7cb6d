// The workspace reader on arbitrary bytes: it must answer a value or a message,
// never crash; whatever it accepts is JSON to an independent parser too, and written
// back and read again it is the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "workspace/workspace_json.h"

using namespace vellora::workspace;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = read_workspace_data(text);
  if (!first.ok()) {
    if (first.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  // The commands only ever read UTF-8 text (a file is checked first, an argument is
  // a JSON string); other bytes must merely not crash the reader.
  if (!vellora::base::is_valid_utf8(text)) return 0;
  // The reader skips unknown members unevaluated, so a number past the double range
  // there is accepted; the independent parser rejects only that, as an overflow.
  try {
    (void)nlohmann::json::parse(text);
  } catch (const nlohmann::json::out_of_range&) {
  } catch (...) {
    std::abort();
  }
  const std::string pretty = write_workspace_pretty(*first);
  const std::string compact = write_workspace_compact(*first);
  auto again = read_workspace_data(pretty);
  auto from_compact = read_workspace_data(compact);
  if (!again.ok() || !from_compact.ok()) std::abort();
  if (write_workspace_pretty(*again) != pretty || write_workspace_compact(*from_compact) != compact)
    std::abort();
  return 0;
}
