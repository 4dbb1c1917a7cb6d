/*
 * Builds the compiled-in configuration and permission grant, and joins them with a page store into
 * the application context. app_config fills fixed identity, window, icon and command-line fields,
 * and repeats the command-line definition as JSON for the cli plugin. app_permissions parses the
 * embedded permission JSON. build_context asks for the permissions before it checks the store, so
 * a malformed list is reported even when the store is also missing.
 */
#include "app/config.h"

#include <cmath>

#include "base/user_folders.h"

namespace vellora::app {

using nlohmann::json;

platform::Config app_config() {
  platform::Config c;
  c.product_name = "Vellora";
  c.identifier = base::kAppIdentifier;
  c.version = VELLORA_VERSION;
  c.description = "Vellora";
  c.authors = {"The Vellora developers"};
  c.window.label = "main";
  c.window.url = "index.html";
  c.window.title = "Vellora";
  c.window.width = 1200;
  c.window.height = 800;
  c.icon_rgba = kWindowIconRgba;
  // The icon is square with four RGBA bytes a pixel, so its side is the square root of the pixel
  // count: 65536 bytes give 16384 pixels, a side of 128.
  c.icon_size = static_cast<int>(std::lround(std::sqrt(kWindowIconRgbaSize / 4)));
  c.cli.description = "Vellora CLI";
  c.cli.args = {{"file", 1, true, "The file to open"}};
  c.plugins = json::object();
  // This repeats c.cli.args as JSON (index 1, takesValue true), so the two must change together.
  c.plugins["cli"] = {{"description", c.cli.description},
                      {"args", json::array({{{"name", "file"},
                                             {"index", 1},
                                             {"takesValue", true},
                                             {"description", "The file to open"}}})}};
  // This parse throws on malformed text, and the start-up thread in main reports that as a
  // start-up error.
  c.plugins["updater"] = json::parse(kUpdaterJson);
  return c;
}

Result<platform::Permissions> app_permissions() {
  // With exceptions off, malformed text yields a discarded value instead of a throw.
  json doc = json::parse(kPermissionsJson, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return make_error("the permission list is not valid JSON");
  platform::Permissions p;
  try {
    for (const auto& w : doc.at("windows")) p.windows.push_back(w.get<std::string>());
    // Each module's command names become "plugin:<module>|<command>": module "m" with command "x"
    // gives "plugin:m|x".
    for (const auto& [module, commands] : doc.at("commands").items())
      for (const auto& cmd : commands)
        p.commands.insert("plugin:" + module + "|" + cmd.get<std::string>());
    for (const auto& u : doc.at("opener")) p.opener_urls.push_back(u.get<std::string>());
  } catch (const std::exception& e) {
    return make_error(std::string("the permission list is malformed: ") + e.what());
  }
  return p;
}

Result<platform::Context> build_context(std::shared_ptr<const platform::PageStore> store) {
  auto perms = app_permissions();
  if (!perms) return make_error(perms.error());
  if (!store) return make_error("no page store");
  return platform::Context{app_config(), std::move(*perms), std::move(store)};
}

}  // namespace vellora::app
