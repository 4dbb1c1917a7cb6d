// Dropped files without a display: only a drag of local files alone is ours, and only
// at the drop of that same drag, once.
#include "platform/pending_drop.h"

#include <gtest/gtest.h>

using vellora::platform::PendingDrop;
using Paths = std::vector<std::string>;

TEST(PendingDrop, OnlyTheDragThatOfferedOnlyFilesTakesThemOnce) {
  int first = 0, second = 0;
  PendingDrop d;
  EXPECT_FALSE(d.take(&first));  // nothing offered

  d.offer(&first, {"/a.md", "/b c.md"});
  EXPECT_FALSE(d.take(&second));  // another drag's drop is WebKit's, and the offer stays
  EXPECT_EQ(d.take(&first), (Paths{"/a.md", "/b c.md"}));
  EXPECT_FALSE(d.take(&first));  // taken once

  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> files;
  } not_ours[] = {
      {"no items", {}},
      {"an address among files", {"/a.md", std::nullopt}},
      {"an address first", {std::nullopt, "/a.md"}},
  };
  for (const auto& c : not_ours) {
    d.offer(&first, {"/old.md"});
    d.offer(&first, c.files);  // replaces the earlier offer
    EXPECT_FALSE(d.take(&first)) << c.what;
  }

  d.offer(&first, {"/a.md"});
  d.offer(&second, {"/b.md"});  // a newer drag's data replaces the older drag's
  EXPECT_FALSE(d.take(&first));
  EXPECT_EQ(d.take(&second), (Paths{"/b.md"}));
}
