/*
 * Checks the updater's version handling: parse_version accepts only strict major.minor.patch
 * versions with optional pre-release and build parts, compare_versions orders parsed versions, and
 * read_release offers a release only when its version is strictly newer than the running one.
 */
#include <gtest/gtest.h>

#include "platform/updater/updater.h"

using namespace vellora::updater;

TEST(UpdaterVersion, StrictParsing) {
  // The largest good case is the largest 64-bit unsigned value, and the bad list holds the next
  // number up, so each numeric part must fit in 64 bits; the bad list also covers leading zeros,
  // empty identifiers, surrounding spaces and a non-ASCII identifier.
  for (const char* good : {"1.0.8", "0.0.0", "10.20.30", "1.0.9-beta.1", "1.0.9-rc-1+build.5",
                           "1.0.9+20260101", "18446744073709551615.0.0"})
    EXPECT_TRUE(parse_version(good).ok()) << good;
  for (const char* bad :
       {"", "1", "1.0", "1.0.8.1", "v1.0.9", "01.0.9", "1.00.9", "1.0.9-", "1.0.9-01", "1.0.9+",
        "1.0.9-a..b", "1.0.9 ", " 1.0.9", "1.0.x", "-1.0.9", "18446744073709551616.0.0", "1.0.9-ä"})
    EXPECT_FALSE(parse_version(bad).ok()) << bad;
  EXPECT_EQ(parse_version("x").error(), "invalid semantic version `x`");
}

TEST(UpdaterVersion, PrecedenceOrder) {
  // Each is strictly newer than the one before it.
  const char* order[] = {"1.0.8-alpha", "1.0.8-alpha.1", "1.0.8-alpha.beta",
                         "1.0.8-beta",  "1.0.8-beta.2",  "1.0.8-beta.11",
                         "1.0.8-rc.1",  "1.0.8",         "1.0.9",
                         "1.0.10",      "1.1.0",         "2.0.0"};
  // Every ordered pair is compared, so both directions and equality are covered: c must be
  // negative exactly when i comes before j, and zero only when i equals j.
  for (size_t i = 0; i < std::size(order); ++i)
    for (size_t j = 0; j < std::size(order); ++j) {
      int c = compare_versions(*parse_version(order[i]), *parse_version(order[j]));
      EXPECT_EQ(c < 0, i < j) << order[i] << " vs " << order[j];
      EXPECT_EQ(c == 0, i == j) << order[i] << " vs " << order[j];
    }
  // Build metadata after "+" takes no part in precedence, so these two compare equal.
  EXPECT_EQ(compare_versions(*parse_version("1.0.9+a"), *parse_version("1.0.9+b")), 0);
}

TEST(UpdaterVersion, OnlyAStrictlyNewerReleaseIsOffered) {
  auto doc = [](const std::string& v) {
    return R"({"version":")" + v + R"(","url":"https://127.0.0.1/p","signature":"x"})";
  };
  const struct {
    const char* release;
    bool offered;
  } cases[] = {{"1.0.9", true},       {"1.0.8", false},        {"1.0.7", false},
               {"0.9.99", false},     {"2.0.0", true},         {"1.0.9-rc.1", true},
               {"1.0.8-rc.1", false}, {"1.0.8+rebuild", false}};
  for (const auto& c : cases) {
    // Against a running "1.0.8", "1.0.9-rc.1" is newer and offered, "1.0.8-rc.1" ranks below
    // 1.0.8, and "1.0.8+rebuild" compares equal, so neither of those two is offered; not offering
    // still answers ok with an empty optional.
    auto r = read_release(doc(c.release), "1.0.8");
    ASSERT_TRUE(r.ok()) << c.release << ": " << r.error();
    EXPECT_EQ(r->has_value(), c.offered) << c.release;
  }
}
