// The application's fixed configuration: identity, the window `main`, the default
// window icon, the command-line definition, the service settings and the permission
// list. All of it is compiled in; nothing is read from disk at run time.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/platform.h"

namespace vellora::app {

platform::Config app_config();

// The grant of the window `main`, from config/permissions.json as compiled in.
Result<platform::Permissions> app_permissions();

// The whole application context, built from the page store (on the start-up thread).
Result<platform::Context> build_context(std::shared_ptr<const platform::PageStore> store);

// Compiled in from config/ by the build.
extern const char kPermissionsJson[];
extern const char kUpdaterJson[];
extern const unsigned char kWindowIconRgba[];
extern const size_t kWindowIconRgbaSize;

}  // namespace vellora::app
