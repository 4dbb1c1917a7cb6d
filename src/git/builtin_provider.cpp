// The built-in provider's table.
#include "git/builtin.h"
#include "git/provider.h"

namespace vellora::git {

const Provider builtin_provider{
    .status = builtin_git::status,
    .branch_list = builtin_git::branch_list,
    .checkout = builtin_git::checkout,
    .rebase = builtin_git::rebase,
    .commit = builtin_git::commit,
};

}  // namespace vellora::git
