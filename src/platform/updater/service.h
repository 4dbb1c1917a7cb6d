// The `updater` platform service: the page's "plugin:updater|..." commands (check,
// download, install, download_and_install) over the update library, each run on a
// thread of its own so the window never waits on the network.
#pragma once

#include "platform/service.h"

namespace vellora::updater {

platform::Service service();

}  // namespace vellora::updater
