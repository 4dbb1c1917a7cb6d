/*
 * Checks decode_base64, which accepts only standard, padded base64 and reports the first bad
 * symbol with its byte value and offset. Also checks save_image_asset, which makes an assets
 * folder under the document folder, decodes the text, writes it there and answers the relative
 * path. Each of its step errors is prefixed with the step's name. The last test calls the same
 * operation through dispatch.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "fs_helpers.h"
#include "workspace/base64.h"
#include "workspace/files.h"

using namespace vellora::workspace;
using vellora::testing::names_in;
using vellora::testing::slurp;
using vellora::testing::TempDir;

TEST(Base64, DecodesStrictly) {
  struct Case {
    std::string text;
    bool ok;
    std::string expected;  // bytes, or the message
  } cases[] = {
      {"", true, ""},
      {"QQ==", true, "A"},
      {"QUI=", true, "AB"},
      {"QUJD", true, "ABC"},
      {"QUJDRA==", true, "ABCD"},
      {"+/8=", true, "\xFB\xFF"},
      {"AAAA", true, std::string(3, '\0')},
      {"QQ", false, "Invalid padding"},
      {"QUI", false, "Invalid padding"},
      {"QQ=", false, "Invalid padding"},
      {"QUJDRA", false, "Invalid padding"},
      {"QR==", false, "Invalid last symbol 82, offset 1."},
      {"QUJ=", false, "Invalid last symbol 74, offset 2."},
      {"QUJDR", false, "Invalid input length: 5"},
      {"Q", false, "Invalid input length: 1"},
      {"QUJD\r\nQQ==", false, "Invalid symbol 13, offset 4."},
      {"QUJD\nQQ==", false, "Invalid symbol 10, offset 4."},
      {"QQ==\n", false, "Invalid symbol 10, offset 4."},
      {"QU JD", false, "Invalid symbol 32, offset 2."},
      {"QU-_", false, "Invalid symbol 45, offset 2."},
      {"data:image/png;base64,QQ==", false, "Invalid symbol 58, offset 4."},
      {"====", false, "Invalid symbol 61, offset 0."},
      {"Q===", false, "Invalid symbol 61, offset 1."},
      {"QQ=A", false, "Invalid symbol 61, offset 2."},
      {"QQ==QQ==", false, "Invalid symbol 61, offset 2."},
      {"QUJD=", false, "Invalid symbol 61, offset 4."},
      {"QQ===", false, "Invalid symbol 61, offset 2."},
  };
  // A leftover of one symbol is a length error ("Q", "QUJDR"), while a leftover of two or three is
  // a padding error. In "QR==", R's low bits are not zero, so it is refused with R's byte value 82
  // at offset 1. Whitespace, URL-safe symbols and a data-URL prefix are refused, and "=" is
  // allowed only as the final one or two symbols.
  for (const auto& c : cases) {
    auto r = decode_base64(c.text);
    ASSERT_EQ(r.ok(), c.ok) << c.text << " -> " << (r.ok() ? *r : r.error());
    EXPECT_EQ(r.ok() ? *r : r.error(), c.expected) << c.text;
  }
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Prefix lengths 0, 37, 74, 111, 148, 185 and 222 cover remainders 0, 1 and 2 modulo 3, so both
  // padding forms are decoded.
  for (size_t n = 0; n <= all.size(); n += 37) {
    std::string in = all.substr(0, n), enc;
    // The reference encoder packs up to three bytes into 24 bits and writes four 6-bit symbols,
    // using "=" for each missing byte.
    for (size_t i = 0; i < in.size(); i += 3) {
      uint32_t v = static_cast<uint8_t>(in[i]) << 16;
      if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
      if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
      enc += a[v >> 18];
      enc += a[(v >> 12) & 63];
      enc += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
      enc += i + 2 < in.size() ? a[v & 63] : '=';
    }
    auto r = decode_base64(enc);
    ASSERT_TRUE(r.ok()) << enc << ": " << r.error();
    EXPECT_EQ(*r, in);
  }
}

TEST(SaveImageAsset, StoresBesideTheDocument) {
  TempDir t;
  auto r = save_image_asset(t.path(), "1700000000000_my_pic.png", "QUJD");
  ASSERT_TRUE(r.ok()) << r.error();
  // The answer is the path relative to the document folder, and the file holds the decoded bytes.
  EXPECT_EQ(*r, "assets/1700000000000_my_pic.png");
  EXPECT_EQ(slurp(t / "assets/1700000000000_my_pic.png"), "ABC");
  // The same name again replaces it; an empty text stores an empty file.
  ASSERT_TRUE(save_image_asset(t.path(), "1700000000000_my_pic.png", "QQ==").ok());
  EXPECT_EQ(slurp(t / "assets/1700000000000_my_pic.png"), "A");
  ASSERT_TRUE(save_image_asset(t.path(), "empty.png", "").ok());
  EXPECT_EQ(slurp(t / "assets/empty.png"), "");
  EXPECT_EQ(names_in(t / "assets"),
            (std::vector<std::string>{"1700000000000_my_pic.png", "empty.png"}));
  // A missing document folder is created with the assets folder.
  ASSERT_TRUE(save_image_asset(t / "new/doc", "a:b.png", "QQ==").ok());
  EXPECT_EQ(slurp(t / "new/doc/assets/a:b.png"), "A");
}

TEST(SaveImageAsset, RefusedNamesWriteNothing) {
  TempDir t;
  const std::string refused =
      "Invalid image file name: it must be a plain file name without a folder";
  // Empty and dot names, any slash or backslash, an absolute path and an embedded NUL are all
  // refused. names_in then shows that nothing, not even the assets folder, was made.
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), std::string("..\\x.png"),
        std::string("sub/x.png"), std::string("/abs/x.png"), std::string("../x.png"),
        std::string("x.png\0.txt", 10)}) {
    EXPECT_EQ(save_image_asset(t.path(), name, "QQ==").error(), refused) << name;
  }
  EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(SaveImageAsset, StepFailures) {
  TempDir t;
  t.write("file", "");
  // The steps run in order: make the assets folder, decode, write. A document path that is a file
  // fails at the first step.
  EXPECT_EQ(save_image_asset(t / "file", "a.png", "QQ==").error(),
            "Failed to create assets directory: Not a directory (os error 20)");
  // A bad text still leaves the new assets folder behind.
  EXPECT_EQ(save_image_asset(t.path(), "a.png", "QR==").error(),
            "Failed to decode base64 data: Invalid last symbol 82, offset 1.");
  EXPECT_TRUE(std::filesystem::is_directory(t / "assets"));
  EXPECT_TRUE(names_in(t / "assets").empty());
  t.mkdir("assets/dir.png");
  // A folder already at the target name fails at the write step with EISDIR.
  EXPECT_EQ(save_image_asset(t.path(), "dir.png", "QQ==").error(),
            "Failed to save image: Is a directory (os error 21)");
  // An "assets" that is a file is used as it stands, and the write fails there.
  t.write("other/assets", "");
  EXPECT_EQ(save_image_asset(t / "other", "a.png", "QQ==").error(),
            "Failed to save image: Not a directory (os error 20)");
}

TEST(SaveImageAsset, AnswerThroughTheDispatcher) {
  TempDir t;
  nlohmann::json args = {{"targetDir", t.path()}, {"filename", "p.png"}, {"base64Data", "QQ=="}};
  // The dispatcher takes the keys targetDir, filename and base64Data, and answers the relative
  // path as a JSON string.
  EXPECT_EQ(vellora::commands::dispatch("save_image_asset", args.dump()).json, R"("assets/p.png")");
}
