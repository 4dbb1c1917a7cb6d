// The bridge's and the view's decisions that need no window: which page call goes where,
// which messages are refused, the texts sent back to the page, and where a navigation
// may go. The GTK side (bridge.cpp, navigation.cpp, events.cpp, schemes.cpp) asks these;
// tests ask them without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellora::platform {

// ---- page calls ----------------------------------------------------------------------

// The refusal of a bridge message, or nullopt when it may run. `from` is the view's
// current address (the message carries no sender origin), `key` and `cmd` the message's
// fields, `invoke_key` this launch's key.
std::optional<std::string> message_refusal(const char* from, const std::optional<std::string>& key,
                                           const std::optional<std::string>& cmd,
                                           std::string_view invoke_key);

// A "plugin:MODULE|COMMAND" name split into the service and its command ("" when the name
// has no "|"); nullopt for every other name, which goes to the dispatcher.
struct ServiceCommand {
  std::string module;
  std::string command;
};
std::optional<ServiceCommand> service_command(std::string_view name);

// A service command's arguments: the call's JSON text, an empty object when it does not
// parse or is null.
nlohmann::json service_arguments(const std::string& args_json);

// The answer texts the bridge script reads: {"ok":true,"value":...} with the value's JSON
// text (null when empty), {"ok":false,"error":...}.
std::string reply_value_text(const std::string& value_json);
std::string reply_error_text(const std::string& message);

// The script that hands an event to the page's listeners; it evaluates to how many ran.
std::string event_script(const std::string& event, const nlohmann::json& payload);

// ---- navigation ----------------------------------------------------------------------

// The scheme of an address, lower case ("" without one).
std::string scheme_of(std::string_view uri);

enum class Navigation {
  LoadStartPage,  // the page's own first load, allowed once
  MoveInPage,     // an anchor within the loaded page
  Refuse,         // refused, and offered to the opener
};

// What becomes of a navigation the view asks about. `new_window` for window.open and
// links aimed at another window; `start_page` is the page store's address of the window's
// page; `current` is the view's address (nullptr before the first load).
Navigation decide_navigation(bool new_window, std::string_view uri, std::string_view start_page,
                             bool start_page_loaded, const char* current);

// Whether a refused navigation is handed to the opener: only a user's click on a link to
// an http, https, mailto or tel address. What markup or script starts by itself (a
// refresh, a form, location, window.open) is refused silently.
bool opener_takes(bool user_clicked_link, std::string_view uri);

// ---- the image route -----------------------------------------------------------------

// The still percent-encoded path of an image-route address, less its query and fragment;
// nullopt for an address not on "vellora-image://localhost".
std::optional<std::string> image_route_path(std::string_view uri);

}  // namespace vellora::platform
