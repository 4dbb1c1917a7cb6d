/*
 * Tests reading and writing .vellora workspace files. They cover the strict reader's messages,
 * positions, nesting limit and accepted forms, the pretty and compact writers, and load, save and
 * find on disk. read_workspace_data accepts an object or a three-element array and reports the
 * first problem with line and column. The writers emit name, folders and an optional session with
 * sorted keys. load_workspace makes folder paths absolute, save_workspace makes them relative to
 * the file's folder, and load followed by save must reach a fixed point, while find_workspace
 * climbs to the nearest .vellora file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "fs_helpers.h"
#include "workspace/files.h"
#include "workspace/workspace_json.h"

using namespace vellora::workspace;
using vellora::testing::slurp;
using vellora::testing::TempDir;

namespace {

// Folds success into the text "(accepted)" so error and acceptance cases compare as plain strings.
std::string reader_error(const std::string& text) {
  auto r = read_workspace_data(text);
  return r.ok() ? "(accepted)" : r.error();
}

// A valid prefix that stops where the session value begins. Its 35 characters put the session's
// first character at column 36, which the number and syntax cases below build on.
const std::string kHead = R"({"name":"n","folders":[],"session":)";

}  // namespace

TEST(WorkspaceReader, Messages) {
  // Columns are 1-based and point at the character where the problem was seen. At end of input the
  // column is the text's length, so "" gives column 0 and three spaces give column 3. A missing
  // field is reported at the closing brace, and leading bytes before the opening brace are not
  // skipped.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{\"name\":\"n\",\"folders\":[]}", "expected value at line 1 column 1"},
      {"{}", "missing field `name` at line 1 column 2"},
      {R"({"name":"x"})", "missing field `folders` at line 1 column 12"},
      {R"({"folders":[]})", "missing field `name` at line 1 column 14"},
      {"{\n  \"name\": \"n\"\n}", "missing field `folders` at line 3 column 1"},
      {R"({"name":"a","name":"b","folders":[]})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a","folders":[],"session":1,"session":2})",
       "duplicate field `session` at line 1 column 46"},
      {R"({"name":5,"folders":[]})",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":-7,"folders":[]})",
       "invalid type: integer `-7`, expected a string at line 1 column 10"},
      {R"({"name":1.5,"folders":[]})",
       "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
      {R"({"name":1e3,"folders":[]})",
       "invalid type: floating point `1000.0`, expected a string at line 1 column 11"},
      {R"({"name":-0,"folders":[]})",
       "invalid type: floating point `-0.0`, expected a string at line 1 column 10"},
      {R"({"name":true,"folders":[]})",
       "invalid type: boolean `true`, expected a string at line 1 column 12"},
      {R"({"name":null,"folders":[]})",
       "invalid type: unit value, expected a string at line 1 column 12"},
      {R"({"name":[1],"folders":[]})",
       "invalid type: sequence, expected a string at line 1 column 8"},
      {R"({"name":"n","folders":{}})",
       "invalid type: map, expected a sequence at line 1 column 22"},
      {R"({"name":"n","folders":"a\"b\n"})",
       "invalid type: string \"a\\\"b\\n\", expected a sequence at line 1 column 30"},
      {R"({"name":"n","folders":[5]})",
       "invalid type: integer `5`, expected struct WorkspaceFolder at line 1 column 24"},
      {R"({"name":"n","folders":[{"path":"."}]})",
       "missing field `relativePath` at line 1 column 35"},
      {R"({"name":"n","folders":[["p"]]})",
       "invalid length 1, expected struct WorkspaceFolder with 2 elements at line 1 column 28"},
      {"5", "invalid type: integer `5`, expected struct WorkspaceData at line 1 column 1"},
      {R"("x")", "invalid type: string \"x\", expected struct WorkspaceData at line 1 column 3"},
      {"[]", "invalid length 0, expected struct WorkspaceData with 3 elements at line 1 column 2"},
      {R"(["n",[]])",
       "invalid length 2, expected struct WorkspaceData with 3 elements at line 1 column 8"},
      {R"(["n",[],null,1])", "trailing characters at line 1 column 14"},
      {R"({"name":"n","folders":[],})", "trailing comma at line 1 column 26"},
      {R"({"name":"n","folders":[]} x)", "trailing characters at line 1 column 27"},
      {R"({"name":"n" "folders":[]})", "expected `,` or `}` at line 1 column 13"},
      {R"({"name" "n"})", "expected `:` at line 1 column 9"},
      {R"({"name":"n","folders":[])", "EOF while parsing an object at line 1 column 24"},
      {R"({"name":"n","folders":[)", "EOF while parsing a list at line 1 column 23"},
      {R"({"name":"n)", "EOF while parsing a string at line 1 column 10"},
      {R"({"name":"n\q"})", "invalid escape at line 1 column 12"},
      {R"({"name":"a\u12"})", "invalid escape at line 1 column 16"},
      {R"({"name":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 15"},
      {R"({"name":"\uD800x"})", "unexpected end of hex escape at line 1 column 16"},
      {R"({"name":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 21"},
      {"{\"name\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {kHead + "[1,]}", "trailing comma at line 1 column 39"},
      {kHead + "[1 2]}", "expected `,` or `]` at line 1 column 39"},
      {kHead + "1e999}", "number out of range at line 1 column 40"},
      {kHead + "01}", "invalid number at line 1 column 37"},
      {kHead + "1.}", "invalid number at line 1 column 38"},
      {kHead + "-}", "invalid number at line 1 column 37"},
      {kHead + "tru}", "expected ident at line 1 column 39"},
      {kHead + "{1:2}}", "key must be a string at line 1 column 37"},
      {kHead + "}", "expected value at line 1 column 36"},
      // Values under unknown keys are checked by the skipping rules.
      {R"({"name":"n","folders":[],"x":[1,]})", "expected value at line 1 column 33"},
      {R"({"name":"n","folders":[],"x":-})", "invalid number at line 1 column 31"},
      {R"({"name":"n","folders":[],"x":{"a":1,}})", "key must be a string at line 1 column 37"},
  };
  // The list also pins these rules: -0 and exponent forms count as floating point and print with a
  // decimal point, so 1e3 shows as 1000.0. null is named "unit value". The array form needs
  // exactly three elements, and a folder array two. A duplicate key fails even for session. Values
  // under unknown keys are reported differently: "[1,]" there gives "expected value", not
  // "trailing comma".
  for (const auto& c : cases) EXPECT_EQ(reader_error(c.text), c.error) << c.text;
}

TEST(WorkspaceReader, NestingLimit) {
  auto nested = [](int levels) {  // the root object plus levels-1 arrays in the session
    return kHead + std::string(static_cast<size_t>(levels - 1), '[') +
           std::string(static_cast<size_t>(levels - 1), ']') + "}";
  };
  // The root object counts as one level, so nested(128) holds 127 arrays. Its error column 162 is
  // the last opener: 35 characters of kHead plus 127 brackets.
  EXPECT_EQ(reader_error(nested(127)), "(accepted)");
  EXPECT_EQ(reader_error(nested(128)), "recursion limit exceeded at line 1 column 162");
  // Skipped values have no limit.
  std::string deep =
      R"({"x":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"name":"n","folders":[]})";
  // The required fields come after the deep value, so reading must resume correctly once the skip
  // ends.
  EXPECT_EQ(reader_error(deep), "(accepted)");
}

TEST(WorkspaceReader, AcceptedForms) {
  // The array form is name, folders, session in that order. A folder may be a [path, relativePath]
  // array or an object with keys in any order and unknown extras.
  auto r = read_workspace_data(
      R"( ["n", [["p", "r"], {"relativePath": "b", "path": "a", "extra": {"k": [1]}}], null] )");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "n");
  ASSERT_EQ(r->folders.size(), 2u);
  EXPECT_EQ(r->folders[1].path, "a");
  EXPECT_EQ(r->folders[1].relativePath, "b");
  // A null session reads as no session at all.
  EXPECT_FALSE(r->session.has_value());

  // Keys may come in any order, and the escape inside the name is decoded.
  auto s = read_workspace_data(R"({"session":null,"name":"na\u006de","folders":[]})");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->name, "name");
  EXPECT_FALSE(s->session.has_value());
}

TEST(WorkspaceWriter, NewWorkspaceIsNineLines) {
  // An absent session is left out of both outputs; pretty output uses two-space indents and no
  // trailing newline.
  WorkspaceData d{"Notes", {{".", "."}}, std::nullopt};
  EXPECT_EQ(write_workspace_pretty(d),
            "{\n  \"name\": \"Notes\",\n  \"folders\": [\n    {\n      \"path\": \".\",\n"
            "      \"relativePath\": \".\"\n    }\n  ]\n}");
  EXPECT_EQ(write_workspace_compact(d),
            R"({"name":"Notes","folders":[{"path":".","relativePath":"."}]})");
  // An empty session object is kept and printed as {} on one line.
  EXPECT_EQ(write_workspace_pretty(WorkspaceData{"E", {}, nlohmann::json::object()}),
            "{\n  \"name\": \"E\",\n  \"folders\": [],\n  \"session\": {}\n}");
}

TEST(WorkspaceWriter, SessionKeysInByteOrderLastDuplicateWins) {
  // The session repeats tocWidth and holds the unsigned 64-bit maximum, the signed 64-bit minimum,
  // a float and escaped text.
  auto r = read_workspace_data(
      R"({"name":"n","folders":[],"session":{"openFiles":[{"path":"a","selection":{"start":1,"end":2},"activeLine":3}],)"
      R"("activeFileIndex":0,"sidebarTab":"files","tocWidth":200,"editorWidthPct":50.5,"Z":1,"tocWidth":-9,)"
      R"("big":18446744073709551615,"neg":-9223372036854775808,"s":"\u00e9\ud83d\ude00\t\u0001/"}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(
      write_workspace_compact(*r),
      R"({"name":"n","folders":[],"session":{"Z":1,"activeFileIndex":0,"big":18446744073709551615,)"
      R"("editorWidthPct":50.5,"neg":-9223372036854775808,"openFiles":[{"activeLine":3,"path":"a",)"
      R"("selection":{"end":2,"start":1}}],"s":"é😀\t\u0001/","sidebarTab":"files","tocWidth":-9}})");
}

TEST(LoadWorkspace, FoldersMadeAbsolute) {
  TempDir t;
  t.mkdir("ws/sub");
  t.mkdir("real");
  ::symlink((t / "real").c_str(), (t / "ws/linked").c_str());
  // The folders are the workspace folder itself, a subfolder, a link to a folder outside, a
  // missing relative path and a missing absolute path; every stored relativePath is ignored.
  t.write(
      "ws/.vellora",
      R"({"name":"W","folders":[{"path":".","relativePath":"ignored"},)"
      R"({"path":"sub","relativePath":""},{"path":"linked","relativePath":""},)"
      R"({"path":"missing/x","relativePath":""},{"path":"/no/such","relativePath":""}],"session":null})");
  auto r = load_workspace(t / "ws/.vellora");
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string root = std::filesystem::canonical(t.path()).string();
  // Existing paths are canonicalized, so the link becomes root/real and the temp path itself is
  // resolved. The missing relative path is only joined to the unresolved folder, and the absolute
  // one is kept. Each relativePath is rebuilt from the stored path, and the null session is
  // dropped.
  EXPECT_EQ(*r, R"({"name":"W","folders":[{"path":")" + root +
                    R"(/ws","relativePath":"."},)"
                    R"({"path":")" +
                    root +
                    R"(/ws/sub","relativePath":"sub"},)"
                    R"({"path":")" +
                    root +
                    R"(/real","relativePath":"linked"},)"
                    R"({"path":")" +
                    t.path() +
                    R"(/ws/missing/x","relativePath":"missing/x"},)"
                    R"({"path":"/no/such","relativePath":"/no/such"}]})");
}

TEST(LoadWorkspace, Failures) {
  TempDir t;
  // The bytes before the brace are not skipped, so the reader fails at column 1.
  t.write("bom.vellora", "\xEF\xBB\xBF{}");
  t.write("empty.vellora", "");
  // This failure comes from reading the file as UTF-8, so it has no "Invalid workspace file"
  // prefix.
  t.write("latin.vellora", "{\"name\":\"\xE9\"}");
  t.write("nofolders.vellora", "{\n\"name\": \"x\"\n}");
  t.mkdir("dir.vellora");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {t / "missing.vellora", "Workspace file does not exist"},
      {t / "bom.vellora", "Invalid workspace file: expected value at line 1 column 1"},
      {t / "empty.vellora", "Invalid workspace file: EOF while parsing a value at line 1 column 0"},
      {t / "latin.vellora", "stream did not contain valid UTF-8"},
      {t / "nofolders.vellora",
       "Invalid workspace file: missing field `folders` at line 3 column 1"},
      {t / "dir.vellora", "Is a directory (os error 21)"},
  };
  // A missing file has its own message, parse errors get a prefix, and a folder gives the system
  // message.
  for (const auto& c : cases) EXPECT_EQ(load_workspace(c.path).error(), c.error) << c.path;
}

TEST(SaveWorkspace, PathsMadeRelativeAndFileStable) {
  TempDir t;
  const std::string ws = t / "new/deeper/.vellora";  // the folder does not exist yet
  const std::string base = t / "new/deeper";
  // The folders are the base itself, a subfolder with doubled and trailing slashes, and a sibling
  // whose name merely starts with the base's text. The last two are an outside path and one whose
  // relativePath is not empty.
  nlohmann::json data = {{"name", "W"},
                         {"folders",
                          {{{"path", base}, {"relativePath", ""}},
                           {{"path", base + "/sub//x/"}, {"relativePath", ""}},
                           {{"path", base + "er/other"}, {"relativePath", ""}},
                           {{"path", "/elsewhere"}, {"relativePath", ""}},
                           {{"path", "/abs/from/load"}, {"relativePath", "kept"}}}},
                         {"session", {{"b", 1}, {"a", 2}}}};
  ASSERT_TRUE(save_workspace(ws, data.dump()).ok());
  const std::string expected =
      "{\n  \"name\": \"W\",\n  \"folders\": [\n"
      "    {\n      \"path\": \".\",\n      \"relativePath\": \"\"\n    },\n"
      "    {\n      \"path\": \"sub//x\",\n      \"relativePath\": \"\"\n    },\n"
      "    {\n      \"path\": \"" +
      base +
      "er/other\",\n      \"relativePath\": \"\"\n    },\n"
      "    {\n      \"path\": \"/elsewhere\",\n      \"relativePath\": \"\"\n    },\n"
      "    {\n      \"path\": \"kept\",\n      \"relativePath\": \"kept\"\n    }\n"
      "  ],\n  \"session\": {\n    \"a\": 2,\n    \"b\": 1\n  }\n}";
  // The base becomes ".", and "sub//x/" loses only its trailing slash. The sibling and /elsewhere
  // stay absolute because neither is under the base, and a non-empty relativePath replaces the
  // path. Session keys come out sorted, and the missing parent folders are created.
  EXPECT_EQ(slurp(ws), expected);

  // Load, send back what the page got, save: the same bytes.
  auto loaded = load_workspace(ws);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // Load hands back absolute paths and save makes them relative again, so after two rounds the
  // file must stop changing.
  ASSERT_TRUE(save_workspace(ws, *loaded).ok());
  auto again = load_workspace(ws);
  ASSERT_TRUE(save_workspace(ws, *again).ok());
  const std::string after = slurp(ws);
  // A third round must reproduce the second round's bytes exactly.
  ASSERT_TRUE(save_workspace(ws, *load_workspace(ws)).ok());
  EXPECT_EQ(slurp(ws), after);
}

TEST(SaveWorkspace, BadDataWritesNothing) {
  TempDir t;
  auto r = save_workspace(t / "w/.vellora", R"({"name":"x"})");
  // The data is checked before anything touches disk; its prefix differs from the load errors and
  // the position refers to the argument text.
  EXPECT_EQ(r.error(), "Invalid workspace data: missing field `folders` at line 1 column 12");
  // Not even the w folder is created.
  EXPECT_TRUE(vellora::testing::names_in(t.path()).empty());
  t.write("f", "");
  // With f a regular file, making the folder f fails with the system's message.
  EXPECT_EQ(save_workspace(t / "f/.vellora", R"({"name":"x","folders":[]})").error(),
            "File exists (os error 17)");
}

TEST(FindWorkspace, ClimbsToTheRoot) {
  TempDir t;
  t.write("A/.vellora", "{}");
  t.write("A/B/doc.md", "");
  t.mkdir("A/B/C/.vellora");  // a folder of that name does not count
  t.write("A/B/C/.vellora/x", "");
  t.write("lone/doc.md", "");
  // The climb from lone would find a .vellora at either checked place, so the cases that expect
  // nothing run only when neither exists.
  const bool root_has_one =
      vellora::testing::exists_nofollow("/.vellora") ||
      vellora::testing::exists_nofollow(std::filesystem::path(t.path()).parent_path() / ".vellora");
  // A start may be a file, a folder, a missing file or the .vellora file itself; every one climbs
  // to A/.vellora, passing over the folder named .vellora under C.
  struct Case {
    std::string start;
    std::optional<std::string> found;
  } cases[] = {
      {t / "A/B/doc.md", t / "A/.vellora"}, {t / "A/B", t / "A/.vellora"},
      {t / "A/B/C", t / "A/.vellora"},      {t / "A/B/C/missing.md", t / "A/.vellora"},
      {t / "A", t / "A/.vellora"},          {t / "A/.vellora", t / "A/.vellora"},
  };
  // Each case takes the value of an ok result and compares the optional path.
  for (const auto& c : cases) EXPECT_EQ(*find_workspace(c.start), c.found) << c.start;
  if (!root_has_one) {
    EXPECT_EQ(*find_workspace(t / "lone/doc.md"), std::nullopt);
    EXPECT_EQ(*find_workspace("/"), std::nullopt);
  }
  // The length 4 keeps the NUL inside the path, which must answer no workspace rather than an
  // error.
  EXPECT_EQ(*find_workspace(t / std::string("A\0/B", 4)), std::nullopt);
}

TEST(WorkspaceCommands, AnswerThroughTheDispatcher) {
  TempDir t;
  // The workspace data travels as a string inside the argument object, not as nested JSON.
  nlohmann::json save = {{"path", t / ".vellora"}, {"data", R"({"name":"N","folders":[]})"}};
  auto r = vellora::commands::dispatch("save_workspace", save.dump());
  EXPECT_EQ(r.json, "\"ok\"");
  auto l = vellora::commands::dispatch("load_workspace",
                                       nlohmann::json{{"path", t / ".vellora"}}.dump());
  // Load replies with compact workspace text wrapped as a JSON string, here without a session, and
  // find replies with the path as a JSON string.
  EXPECT_EQ(l.json, R"("{\"name\":\"N\",\"folders\":[]}")");
  auto f =
      vellora::commands::dispatch("find_workspace", nlohmann::json{{"startPath", t.path()}}.dump());
  EXPECT_EQ(f.json, nlohmann::json(t / ".vellora").dump());
}
