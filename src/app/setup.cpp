/*
 * Runs the setup step: a "cli-open" event for a file named on the command line, then the
 * application menu. cli_open_payload takes the "file" string from the matches and canonicalizes it
 * when the path resolves. setup emits that payload and answers with the menu installation's
 * result.
 */
#include "app/setup.h"

#include <cstdlib>

#include "base/utf8.h"

namespace vellora::app {

using platform::MenuItem;
using platform::MenuItemKind;

std::optional<std::string> cli_open_payload(const Result<nlohmann::json>& matches) {
  if (!matches || !matches->is_object()) return std::nullopt;
  auto it = matches->find("file");
  if (it == matches->end() || !it->is_string()) return std::nullopt;
  std::string arg = it->get<std::string>();
  // An empty argument is not resolved. realpath with a null buffer allocates the result, which is
  // released with free below.
  char* real = arg.empty() ? nullptr : realpath(arg.c_str(), nullptr);
  // A path that does not resolve, such as a file not yet created, is returned as typed.
  if (!real) return arg;
  std::string path(real);
  std::free(real);
  // The canonical path comes from the file system and may not be UTF-8, hence the lossy
  // conversion.
  return base::to_utf8_lossy(path);
}

platform::Menu app_menu() {
  platform::AboutMetadata about;
  about.authors = {"The Vellora developers"};
  about.comments = "A sleek, modern markdown editor for power users.";
  about.copyright = "Copyright © 2026 The Vellora developers";
  about.website = "https://vellora.app";
  // A standard item with no label and no about metadata.
  auto item = [](MenuItemKind k) { return MenuItem{k, "", {}}; };
  platform::Submenu app{
      "app",
      "Vellora",
      true,
      {MenuItem{MenuItemKind::About, "Vellora", about}, item(MenuItemKind::Separator),
       item(MenuItemKind::Services), item(MenuItemKind::Separator), item(MenuItemKind::Hide),
       item(MenuItemKind::HideOthers), item(MenuItemKind::ShowAll), item(MenuItemKind::Separator),
       item(MenuItemKind::Quit)}};
  platform::Submenu edit{
      "edit",
      "Edit",
      true,
      {item(MenuItemKind::Undo), item(MenuItemKind::Redo), item(MenuItemKind::Separator),
       item(MenuItemKind::Cut), item(MenuItemKind::Copy), item(MenuItemKind::Paste),
       item(MenuItemKind::SelectAll)}};
  return platform::Menu{{app, edit}};
}

Result<Unit> setup(platform::App& app) {
  // A failure to announce the file is not a reason to stop.
  if (auto payload = cli_open_payload(app.cli_matches()))
    (void)app.emit_event("cli-open", *payload);
  return app.set_menu(app_menu());
}

}  // namespace vellora::app
