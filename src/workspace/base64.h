// Strict standard Base64 (the "+/" alphabet, canonical "=" padding, no white
// space, unused bits zero), with messages that name the offending byte and offset.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora::workspace {

Result<std::string> decode_base64(std::string_view text);

}  // namespace vellora::workspace
