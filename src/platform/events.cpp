/*
 * Holds events for a name until the page has listened for that name at least once. After that,
 * emits go straight to deliver, which drops them when no listener is currently registered. listen
 * flushes the held queue in emit order. page_changed forgets listeners and past listening, so
 * later emits are held again until the new page listens.
 */
#include "platform/event_hub.h"

namespace vellora::platform {

using nlohmann::json;

void EventHub::emit(const std::string& event, const json& payload) {
  if (ever_listened_.count(event)) {
    deliver(event, payload);
    return;
  }
  held_[event].push_back(payload);
}

void EventHub::deliver(const std::string& event, const json& payload) {
  auto it = listeners_.find(event);
  // A name listened to once but now without listeners drops the event; it is not held.
  if (it == listeners_.end() || it->second.empty()) return;
  deliver_(event, payload);
}

void EventHub::listen(const std::string& event, long id) {
  listeners_[event].insert(id);
  ever_listened_.insert(event);
  auto held = held_.find(event);
  if (held == held_.end()) return;
  // The queue is moved out and erased before delivery, so it is not flushed a second time.
  auto pending = std::move(held->second);
  held_.erase(held);
  for (const auto& p : pending) deliver(event, p);
}

void EventHub::unlisten(const std::string& event, long id) {
  auto it = listeners_.find(event);
  if (it != listeners_.end()) it->second.erase(id);
}

void EventHub::page_changed() {
  listeners_.clear();
  ever_listened_.clear();
}

}  // namespace vellora::platform
