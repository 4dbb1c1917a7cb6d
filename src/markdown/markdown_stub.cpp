// Placeholder until the renderer lands; delete this file when it does.
#include "base/not_built.h"
#include "markdown/markdown.h"

namespace vellora::markdown {
std::string parse_markdown(std::string_view) { throw NotBuilt(); }
}  // namespace vellora::markdown
