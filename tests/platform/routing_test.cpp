/*
 * Tests the routing rules that sit between the web view and the native side, fed straight from
 * tables of plain strings, with no view or window involved. An incoming call is first refused or
 * admitted, then its name picks a service or the general dispatcher, and its argument text becomes
 * JSON. Replies and events go back as JSON or script text. Navigations and link clicks are sorted
 * into loading the start page, moving within it, going to the opener, or refusal, and image
 * addresses yield the file path they carry.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/routing.h"

using namespace vellora::platform;
using nlohmann::json;

namespace {

// The key is only ever compared for equality with what a case sends; sending exactly this text is
// what passes the key check.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Lets a null table entry mean a missing field: it becomes nullopt, the way an absent key or
// command name reaches message_refusal, and an absent expected refusal means the call runs.
std::optional<std::string> text(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

}  // namespace

TEST(Routing, MessageRefusalChecksOriginThenKeyThenName) {
  struct Case {
    const char* from;
    const char* key;
    const char* cmd;
    const char* refusal;  // nullptr: the call runs
  };
  for (const Case& c : std::initializer_list<Case>{
           {"vellora://localhost/index.html", kKey, "read_file", nullptr},
           {"vellora://localhost", kKey, "plugin:dialog|open", nullptr},
           {nullptr, kKey, "read_file", "Invalid invoke origin"},  // nothing loaded yet
           {"https://example.com/", kKey, "read_file", "Invalid invoke origin"},
           {"vellora://localhost.evil/", kKey, "read_file", "Invalid invoke origin"},
           {"https://example.com/", "wrong", nullptr, "Invalid invoke origin"},
           {"vellora://localhost/", "wrong", "read_file", "Invalid invoke key"},
           {"vellora://localhost/", "", "read_file", "Invalid invoke key"},
           {"vellora://localhost/", nullptr, "read_file", "Invalid invoke key"},
           {"vellora://localhost/", nullptr, nullptr, "Invalid invoke key"},
           {"vellora://localhost/", kKey, nullptr, "Invalid call: no command name"},
       }) {
    // The checks run in a fixed order and the first failure is the answer. A foreign origin is
    // reported even when the key is wrong and the name missing, and a wrong key hides a missing
    // name. No origin at all (nothing loaded yet) and a host that only starts with localhost both
    // count as a bad origin; an empty key fails like a missing one.
    auto refusal = message_refusal(c.from, text(c.key), text(c.cmd), kKey);
    EXPECT_EQ(refusal, text(c.refusal))
        << (c.from ? c.from : "(none)") << " " << (c.key ? c.key : "(no key)");
  }
}

TEST(Routing, ServiceNamesGoToTheirServiceEveryOtherNameToTheDispatcher) {
  struct Case {
    const char* name;
    bool service;
    const char* module;
    const char* command;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"plugin:dialog|open", true, "dialog", "open"},
           {"plugin:event|listen", true, "event", "listen"},
           {"plugin:opener", true, "opener", ""},
           {"plugin:|open", true, "", "open"},
           {"plugin:a|b|c", true, "a", "b|c"},
           {"plugin:", true, "", ""},
           {"read_file", false, "", ""},
           {"Plugin:dialog|open", false, "", ""},
           {" plugin:dialog|open", false, "", ""},
           {"xplugin:dialog|open", false, "", ""},
           {"", false, "", ""},
       }) {
    // Only a name that starts exactly with "plugin:" goes to a service, so case, a leading space
    // or a prefix letter send it to the dispatcher. The rest splits at the first "|":
    // "plugin:a|b|c" gives module "a" and command "b|c", and with no "|" the command is empty.
    auto target = service_command(c.name);
    // Stops the test when a name is routed the wrong way, so later cases are not judged against a
    // misrouted name.
    ASSERT_EQ(target.has_value(), c.service) << c.name;
    if (!target) continue;
    EXPECT_EQ(target->module, c.module) << c.name;
    EXPECT_EQ(target->command, c.command) << c.name;
  }
}

TEST(Routing, ServiceArgumentsAreAnObjectUnlessTheCallSentValidJson) {
  // Text that parses as JSON comes back as parsed, arrays included. Text that does not parse, and
  // the literal null, both become an empty object, so a service always receives a JSON value to
  // read.
  EXPECT_EQ(service_arguments("{\"url\":\"https://example.com\"}"),
            json({{"url", "https://example.com"}}));
  for (const char* empty : {"{}", "null", "", "{bad", "{\"a\":"})
    EXPECT_EQ(service_arguments(empty), json::object()) << empty;
  EXPECT_EQ(service_arguments("[1,2]"), json::array({1, 2}));
}

TEST(Routing, ReplyAndEventTexts) {
  // A value reply wraps the raw JSON text under "value" next to "ok":true; empty text becomes
  // null. The error reply lists "error" before "ok" because a nlohmann::json object keeps its keys
  // sorted when dumped.
  EXPECT_EQ(reply_value_text("{\"a\":1}"), "{\"ok\":true,\"value\":{\"a\":1}}");
  EXPECT_EQ(reply_value_text(""), "{\"ok\":true,\"value\":null}");
  EXPECT_EQ(reply_error_text("Command x not found"),
            "{\"error\":\"Command x not found\",\"ok\":false}");
  // A message with bytes that are not UTF-8 still makes valid JSON text.
  EXPECT_EQ(json::parse(reply_error_text("bad \xff \"q\""))["error"], "bad \xEF\xBF\xBD \"q\"");
  // The script calls the page's handler only if it is defined and otherwise evaluates to 0; the
  // payload is dumped JSON, so a quote inside a path arrives escaped.
  EXPECT_EQ(event_script("drag-drop", {{"paths", {"/a\"b"}}}),
            "window.__VELLORA_EVENT__?window.__VELLORA_EVENT__(\"drag-drop\",{\"paths\":[\"/"
            "a\\\"b\"]}):0");
}

TEST(Routing, NavigationLoadsThePageOnceMovesWithinItAndRefusesTheRest) {
  const std::string page = "vellora://localhost/index.html";
  struct Case {
    bool new_window;
    const char* uri;
    bool loaded;
    const char* current;
    Navigation want;
  };
  // The start page loads only while nothing is loaded and never as a new window. Once loaded, a
  // navigation passes only as a move within the shown document: the same address up to the
  // fragment, with a fragment, in the same window and with a current address known. So
  // index.html#intro from index.html moves, while index.html itself again, or other.html#intro, is
  // refused. The image scheme is refused in any letter case.
  for (const Case& c : std::initializer_list<Case>{
           {false, "vellora://localhost/index.html", false, nullptr, Navigation::LoadStartPage},
           {false, "vellora://localhost/index.html", true, "vellora://localhost/index.html",
            Navigation::Refuse},
           {true, "vellora://localhost/index.html", false, nullptr, Navigation::Refuse},
           {false, "vellora://localhost/other.html", false, nullptr, Navigation::Refuse},
           {false, "vellora://localhost/index.html#intro", true, "vellora://localhost/index.html",
            Navigation::MoveInPage},
           {false, "vellora://localhost/index.html#b", true, "vellora://localhost/index.html#a",
            Navigation::MoveInPage},
           {true, "vellora://localhost/index.html#intro", true, "vellora://localhost/index.html",
            Navigation::Refuse},
           {false, "vellora://localhost/index.html#intro", true, nullptr, Navigation::Refuse},
           {false, "vellora://localhost/other.html#intro", true, "vellora://localhost/index.html",
            Navigation::Refuse},
           {false, "https://example.com/#top", true, "vellora://localhost/index.html",
            Navigation::Refuse},
           {false, "https://example.com/#top", true, "https://example.com/",
            Navigation::MoveInPage},
           // An image address is never a page to move within, whatever the view shows.
           {false, "vellora-image://localhost/a.png#x", true, "vellora-image://localhost/a.png",
            Navigation::Refuse},
           {false, "VELLORA-IMAGE://localhost/a.png#x", true, "VELLORA-IMAGE://localhost/a.png",
            Navigation::Refuse},
       })
    EXPECT_EQ(decide_navigation(c.new_window, c.uri, page, c.loaded, c.current), c.want)
        << c.uri << " new_window=" << c.new_window << " loaded=" << c.loaded;
}

// Both conditions must hold: a user's click and one of http, https (any case), mailto or tel.
// Other schemes, the app's own two schemes, a bare host name and empty text are refused even when
// clicked.
TEST(Routing, OnlyAUsersClickOnAWebMailOrPhoneLinkGoesToTheOpener) {
  for (const char* uri : {"https://example.com/", "http://example.com/", "HTTPS://example.com/",
                          "mailto:a@example.com", "tel:+15551234"}) {
    EXPECT_TRUE(opener_takes(true, uri)) << uri;
    EXPECT_FALSE(opener_takes(false, uri)) << uri;
  }
  for (const char* uri :
       {"file:///etc/passwd", "javascript:alert(1)", "vellora://localhost/index.html",
        "vellora-image://localhost/a.png", "ftp://example.com/", "example.com", ""})
    EXPECT_FALSE(opener_takes(true, uri)) << uri;
}

TEST(Routing, SchemeAndImageRoutePath) {
  // scheme_of lowercases what comes before the first colon and returns empty text when there is
  // none.
  EXPECT_EQ(scheme_of("HTTPS://example.com"), "https");
  EXPECT_EQ(scheme_of("vellora-image://localhost/a.png"), "vellora-image");
  EXPECT_EQ(scheme_of("no-colon"), "");
  struct Case {
    const char* uri;
    const char* path;  // nullptr: not the image route
  };
  // The image route needs the scheme in lower case and the host localhost exactly. The path is cut
  // at the first "?" or "#", whichever comes first, and its escapes are left undecoded; a bare
  // host gives an empty path rather than no path.
  for (const Case& c : std::initializer_list<Case>{
           {"vellora-image://localhost/home/u/a%20b.png", "/home/u/a%20b.png"},
           {"vellora-image://localhost/a.png?v=2#top", "/a.png"},
           {"vellora-image://localhost/a.png#x?y", "/a.png"},
           {"vellora-image://localhost", ""},
           {"vellora-image://other/a.png", nullptr},
           {"vellora://localhost/a.png", nullptr},
           {"VELLORA-IMAGE://localhost/a.png", nullptr},
       })
    EXPECT_EQ(image_route_path(c.uri), text(c.path)) << c.uri;
}
