// The view's navigation policy: the page loads once and moves within itself; every other
// address is refused, and a user's click on a link goes to the opener.
#include "platform/routing.h"
#include "platform/runtime.h"

namespace vellora::platform {

using nlohmann::json;

// Forwards a refused address to the opener service only when opener_takes accepts the click flag
// and URI. If no opener open_url command is registered, nothing happens. The reply object discards
// both outcomes, so a failed open is reported nowhere.
void Runtime::hand_to_opener(WebKitNavigationAction* action) {
  bool clicked =
      webkit_navigation_action_is_user_gesture(action) &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!opener_takes(clicked, uri)) return;
  const Command* open_url = services_.find({"opener", "open_url"});
  if (!open_url) return;
  struct Ignore final : Reply {
    void resolve(std::string) override {}
    void reject(std::string) override {}
  };
  (*open_url)(json{{"url", uri}}, std::make_shared<Ignore>());
}

// Response decisions return FALSE, which leaves WebKit's default handling. Navigation and
// new-window decisions go through decide_navigation against the start address. For example,
// window.url "index.html" gives kPageOrigin + "/index.html". Returning TRUE tells WebKit the
// decision has been made here.
gboolean Runtime::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string page = std::string(kPageOrigin) + "/" + ctx_.config.window.url;
  switch (decide_navigation(type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, uri, page,
                            first_load_started_, webkit_web_view_get_uri(view_))) {
    case Navigation::LoadStartPage:
      // The flag is passed back to decide_navigation on every later decision, so the start-page
      // case applies only once.
      first_load_started_ = true;
      webkit_policy_decision_use(decision);
      break;
    case Navigation::MoveInPage:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::Refuse:
      webkit_policy_decision_ignore(decision);
      hand_to_opener(action);
      break;
  }
  return TRUE;
}

}  // namespace vellora::platform
