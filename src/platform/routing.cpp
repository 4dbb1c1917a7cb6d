/*
 * Pure decisions for the bridge and the view, with no state of their own, so tests can call each
 * function alone. message_refusal gates each page message, and service_command splits "plugin:"
 * names from dispatcher calls. The reply and event texts wrap JSON for the page's script, and
 * decide_navigation with opener_takes settles where a navigation goes.
 */
#include "platform/routing.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/json_text.h"
#include "platform/platform.h"

namespace vellora::platform {

using base::json_text;
using nlohmann::json;

namespace {

constexpr std::string_view kServicePrefix = "plugin:";

// The address without its fragment.
std::string_view without_fragment(std::string_view uri) {
  return uri.substr(0, uri.find('#'));
}

}  // namespace

std::optional<std::string> message_refusal(const char* from, const std::optional<std::string>& key,
                                           const std::optional<std::string>& cmd,
                                           std::string_view invoke_key) {
  // The checks run in this order, so a message from another origin is refused before its key is
  // looked at. A null address, before anything has loaded, is refused too.
  if (!from || !on_page_origin(from)) return "Invalid invoke origin";
  if (!key || *key != invoke_key) return "Invalid invoke key";
  if (!cmd) return "Invalid call: no command name";
  return std::nullopt;
}

std::optional<ServiceCommand> service_command(std::string_view name) {
  if (name.substr(0, kServicePrefix.size()) != kServicePrefix) return std::nullopt;
  std::string_view rest = name.substr(kServicePrefix.size());
  auto bar = rest.find('|');
  // "plugin:dialog|open" gives {dialog, open}, and "plugin:dialog" gives {dialog, ""}. Only the
  // first "|" splits.
  if (bar == std::string_view::npos) return ServiceCommand{std::string(rest), ""};
  return ServiceCommand{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

json service_arguments(const std::string& args_json) {
  // Parsed with exceptions off, so text that does not parse comes back discarded instead of
  // throwing.
  json args = json::parse(args_json, nullptr, false);
  if (args.is_discarded() || args.is_null()) args = json::object();
  return args;
}

std::string reply_value_text(const std::string& value_json) {
  // The value text is spliced in as it is, so it must already be JSON.
  return "{\"ok\":true,\"value\":" + (value_json.empty() ? std::string("null") : value_json) + "}";
}

std::string reply_error_text(const std::string& message) {
  return json_text({{"ok", false}, {"error", message}});
}

std::string event_script(const std::string& event, const json& payload) {
  // The conditional makes a page without the listener hook evaluate to 0 instead of throwing.
  return "window.__VELLORA_EVENT__?window.__VELLORA_EVENT__(" + json_text(event) + "," +
         json_text(payload) + "):0";
}

std::string scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return "";
  return base::ascii_lower(uri.substr(0, colon));
}

Navigation decide_navigation(bool new_window, std::string_view uri, std::string_view start_page,
                             bool start_page_loaded, const char* current) {
  if (new_window) return Navigation::Refuse;
  // This holds only for the exact start-page address, and only before it has loaded once.
  if (!start_page_loaded && uri == start_page) return Navigation::LoadStartPage;
  // Same-page anchors move within the loaded page; the image route never does.
  if (scheme_of(uri) != kImageScheme && current && uri.find('#') != std::string_view::npos &&
      without_fragment(uri) == without_fragment(current))
    return Navigation::MoveInPage;
  return Navigation::Refuse;
}

bool opener_takes(bool user_clicked_link, std::string_view uri) {
  if (!user_clicked_link) return false;
  std::string scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::optional<std::string> image_route_path(std::string_view uri) {
  const std::string prefix = std::string(kImageScheme) + "://localhost";
  if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view path = uri.substr(prefix.size());
  return std::string(path.substr(0, path.find_first_of("?#")));
}

}  // namespace vellora::platform
