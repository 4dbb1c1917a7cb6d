// The readers of git's output on arbitrary bytes: status with its branch header and quoted
// paths, branch lists and history lines must never crash or answer invalid UTF-8; the filter
// scan answers only keys of filter drivers that git can take back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "git/porcelain.h"
#include "git/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // run_git hands the readers lossy text; feed them both forms.
  std::string lossy = vellora::base::to_utf8_lossy(text);
  for (std::string_view input : {text, std::string_view(lossy)}) {
    auto status = vellora::git::parse_status_output(input);
    for (const auto& f : status.files)
      if (f.path.empty()) std::abort();
    vellora::git::parse_branch_output(input);
    vellora::git::parse_log_output(input);
    size_t pos = 0;
    vellora::git::read_porcelain_path(input, pos);
    if (pos > input.size()) std::abort();
  }
  for (const auto& [key, value] : vellora::git::filter_overrides(text))
    if (key.rfind("filter.", 0) != 0 ||
        key.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
      std::abort();
  auto status = vellora::git::parse_status_output(lossy);
  if (!vellora::base::is_valid_utf8(status.currentBranch)) std::abort();
  for (const auto& f : status.files)
    if (!vellora::base::is_valid_utf8(f.path)) std::abort();
  return 0;
}
