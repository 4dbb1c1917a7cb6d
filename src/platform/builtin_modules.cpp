// The framework's own modules, the "plugin:" commands no service registers: event, app,
// path, window and menu.
#include <glib.h>

#include <cstdlib>

#include "base/json_text.h"
#include "base/path.h"
#include "base/user_folders.h"
#include "platform/runtime.h"

namespace vellora::platform {

using base::json_text;
using nlohmann::json;

namespace {

// Throws instead of rejecting, so a handler that calls this stops before it resolves. For example,
// {"event": 3} with key "event" throws "missing or invalid `event`".
std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string())
    throw std::runtime_error(std::string("missing or invalid `") + key + "`");
  return it->get<std::string>();
}

// GLib gives null, or an empty string, when the folder is not configured. Both become nullopt so
// the caller falls back to a folder under home.
std::optional<std::string> special_dir(GUserDirectory which) {
  const char* d = g_get_user_special_dir(which);
  if (d && *d) return std::string(d);
  return std::nullopt;
}

// The folders the page may ask for by name.
Result<std::string> resolve_directory(const std::string& name, const Config& cfg) {
  // With no known home folder, home is "". The fallbacks then become root-level paths: no
  // documents folder gives "" + "/" + "Documents" = "/Documents".
  const std::string home = base::home_folder().value_or("");
  auto or_home = [&](std::optional<std::string> d, const char* sub) {
    return d ? *d : home + "/" + sub;
  };
  if (name == "home") return home;
  if (name == "document") return or_home(special_dir(G_USER_DIRECTORY_DOCUMENTS), "Documents");
  if (name == "desktop") return or_home(special_dir(G_USER_DIRECTORY_DESKTOP), "Desktop");
  if (name == "download") return or_home(special_dir(G_USER_DIRECTORY_DOWNLOAD), "Downloads");
  if (name == "picture") return or_home(special_dir(G_USER_DIRECTORY_PICTURES), "Pictures");
  if (name == "config") return base::base_folder_or(base::kConfigFolder, home);
  if (name == "data") return base::base_folder_or(base::kDataFolder, home);
  if (name == "cache") return base::base_folder_or(base::kCacheFolder, home);
  if (name == "appConfig") return config_dir(cfg.identifier);
  if (name == "appData") return data_dir(cfg.identifier);
  if (name == "appCache") return cache_dir(cfg.identifier);
  if (name == "temp") return std::string(g_get_tmp_dir());
  // Any other name lands here, including "", which is what path.resolve_directory passes when
  // `directory` is absent.
  return make_error("unknown path");
}

}  // namespace

// Builds the command table for one module name, and an unknown name gives an empty table. Every
// handler that captures rt holds it by reference, so the Runtime must outlive the table.
CommandTable builtin_module(Runtime& rt, const std::string& module) {
  CommandTable t;
  if (module == "event") {
    t["listen"] = [&rt](const json& a, ReplyPtr r) {
      // A missing handler gives id 0. nlohmann's value() throws if the key holds a non-number.
      long id = a.value("handler", 0L);
      std::string event = text_arg(a, "event");
      // The reply comes before listen, and listen may at once deliver events held for this name.
      r->resolve(std::to_string(id));
      rt.events().listen(event, id);
    };
    t["unlisten"] = [&rt](const json& a, ReplyPtr r) {
      // A missing eventId unlistens id 0.
      rt.events().unlisten(text_arg(a, "event"), a.value("eventId", 0L));
      r->resolve("null");
    };
    auto emit = [&rt](const json& a, ReplyPtr r) {
      // An absent payload is sent as JSON null.
      rt.emit(text_arg(a, "event"), a.contains("payload") ? a["payload"] : json());
      r->resolve("null");
    };
    t["emit"] = emit;
    // emit_to shares emit's handler, so no target argument is read and the event goes to the page
    // like any emit.
    t["emit_to"] = emit;
  } else if (module == "app") {
    t["version"] = [&rt](const json&, ReplyPtr r) {
      r->resolve(json_text(rt.context().config.version));
    };
    t["name"] = [&rt](const json&, ReplyPtr r) {
      r->resolve(json_text(rt.context().config.product_name));
    };
    t["identifier"] = [&rt](const json&, ReplyPtr r) {
      r->resolve(json_text(rt.context().config.identifier));
    };
  } else if (module == "path") {
    t["resolve_directory"] = [&rt](const json& a, ReplyPtr r) {
      // A missing `directory` becomes "", which resolve_directory rejects as an unknown path.
      auto d = resolve_directory(a.value("directory", std::string()), rt.context().config);
      d ? r->resolve(json_text(*d)) : r->reject(d.error());
    };
    t["join"] = [](const json& a, ReplyPtr r) {
      auto it = a.find("paths");
      // One non-string element rejects the whole request. An empty array is allowed and passes an
      // empty vector to join_path_pieces.
      if (it == a.end() || !it->is_array()) return r->reject("missing or invalid `paths`");
      std::vector<std::string> parts;
      for (const auto& p : *it) {
        if (!p.is_string()) return r->reject("missing or invalid `paths`");
        parts.push_back(p.get<std::string>());
      }
      r->resolve(json_text(base::join_path_pieces(parts)));
    };
  } else if (module == "window") {
    t["set_title"] = [&rt](const json& a, ReplyPtr r) {
      // With no window, text_arg never runs, so a missing title resolves null instead of throwing.
      if (rt.window()) gtk_window_set_title(rt.window(), text_arg(a, "title").c_str());
      r->resolve("null");
    };
    t["title"] = [&rt](const json&, ReplyPtr r) {
      const char* title = rt.window() ? gtk_window_get_title(rt.window()) : nullptr;
      // A null title, from no window or a title never set, resolves as "".
      r->resolve(json_text(title ? title : ""));
    };
    t["internal_toggle_maximize"] = [&rt](const json&, ReplyPtr r) {
      if (rt.window()) {
        if (gtk_window_is_maximized(rt.window()))
          gtk_window_unmaximize(rt.window());
        else
          gtk_window_maximize(rt.window());
      }
      r->resolve("null");
    };
  } else if (module == "menu") {
    // One menu kind exists: the text fields' Cut/Copy/Paste menu, id 1.
    t["new"] = [](const json& a, ReplyPtr r) {
      // Only "text-context" is known, and every successful `new` answers the same id 1.
      if (a.value("kind", std::string()) != "text-context") return r->reject("unknown menu kind");
      r->resolve("1");
    };
    t["popup"] = [&rt](const json& a, ReplyPtr r) {
      // A missing rid reads as 0 and is rejected like any id other than 1.
      if (a.value("rid", 0L) != 1) return r->reject("unknown menu");
      popup_text_menu(rt);
      r->resolve("null");
    };
  }
  return t;
}

}  // namespace vellora::platform
