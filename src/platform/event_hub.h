// Events from the core to the page, without a display: the current page's listeners,
// and events held until the page's first listener of their name (each delivered once,
// in order). The runtime turns a delivery into a script for the web view.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace vellora::platform {

class EventHub {
 public:
  using Deliver = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  // `deliver` runs for each event that reaches a listener of the page.
  explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

  // Delivered when the page has ever listened for `event`, else held for its first listener.
  void emit(const std::string& event, const nlohmann::json& payload);
  // The page's listener `id`; the first one of a name receives what was held for it.
  void listen(const std::string& event, long id);
  void unlisten(const std::string& event, long id);
  // A new document has no listeners yet (what is held stays held).
  void page_changed();

 private:
  void deliver(const std::string& event, const nlohmann::json& payload);

  Deliver deliver_;
  std::map<std::string, std::set<long>> listeners_;
  std::set<std::string> ever_listened_;
  std::map<std::string, std::deque<nlohmann::json>> held_;
};

}  // namespace vellora::platform
