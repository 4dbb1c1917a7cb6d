// Events to the page without a window: held until the first listener of their name,
// then delivered live, once each and in order; a new document starts without listeners.
#include "platform/event_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vellora::platform::EventHub;

namespace {

struct Recorder {
  std::vector<std::string> seen;
  EventHub hub{[this](const std::string& e, const nlohmann::json& p) {
    seen.push_back(e + ":" + p.dump());
  }};
};

}  // namespace

TEST(EventHub, HeldUntilTheFirstListenerThenLive) {
  Recorder r;
  r.hub.emit("cli-open", "/a.md");
  r.hub.emit("cli-open", "/b.md");
  r.hub.emit("other", 1);
  EXPECT_TRUE(r.seen.empty());
  r.hub.listen("cli-open", 7);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"cli-open:\"/a.md\"", "cli-open:\"/b.md\""}));
  r.hub.listen("cli-open", 8);  // a second listener gets nothing again
  r.hub.emit("cli-open", "/c.md");
  EXPECT_EQ(r.seen.size(), 3u);  // one delivery reaches every listener of the page
  EXPECT_EQ(r.seen.back(), "cli-open:\"/c.md\"");
}

TEST(EventHub, UnlistenedAndNewPagesDropLiveEventsButKeepHeldOnes) {
  Recorder r;
  r.hub.listen("drop", 1);
  r.hub.unlisten("drop", 1);
  r.hub.emit("drop", "gone");  // listened before: live, and nobody listens now
  EXPECT_TRUE(r.seen.empty());
  r.hub.listen("drop", 2);
  EXPECT_TRUE(r.seen.empty());  // it was not held

  r.hub.emit("late", "kept");
  r.hub.page_changed();
  r.hub.emit("drop", "held now");  // the new document has not listened yet
  r.hub.listen("late", 3);
  r.hub.listen("drop", 4);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"late:\"kept\"", "drop:\"held now\""}));
}
