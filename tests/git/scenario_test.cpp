// One table of repository scenarios, run through the dispatcher with each provider. The two
// expected columns hold where the providers differ; "=" means as the system column. "$P" in
// an expectation is the provider's name, and a trailing "*" makes it a prefix.
#include <cctype>
#include <functional>
#include <regex>

#include "git_fixture.h"

using gitfx::Repo;
using nlohmann::json;

namespace {

// Two files in one commit form the starting point most rows build on.
void base(Repo& r) {
  r.write("a.md", "one\n");
  r.write("b.md", "two\n");
  r.commit_all("init");
}

// main with a.md and b.md, and a branch "feature" one commit ahead with f.md.
void with_feature(Repo& r) {
  base(r);
  r.git({"checkout", "-q", "-b", "feature"});
  r.write("f.md", "feature file\n");
  r.commit_all("feature work");
  // Returning to main leaves f.md only on feature, so checking out feature brings it into the
  // tree.
  r.git({"checkout", "-q", "main"});
}

// One commit to make: the branch it goes on, the file and that file's new text.
struct Edit {
  const char* branch;
  const char* file;
  const char* text;
};

// base, then one commit per edit on its branch ("feature" starts at main); ends on main.
void on_branches(Repo& r, std::initializer_list<Edit> edits) {
  base(r);
  // feature is made at main's single commit before any edit, so edits on the two branches diverge
  // from the same base.
  r.git({"branch", "feature"});
  for (const auto& e : edits) {
    r.git({"checkout", "-q", e.branch});
    r.write(e.file, e.text);
    // The message names branch and file, as in "feature edits d.md", which the already-applied row
    // reads back from the log.
    r.commit_all(std::string(e.branch) + " edits " + e.file);
  }
  r.git({"checkout", "-q", "main"});
}

std::string head_branch(const Repo& r) {
  // rev-parse prints the branch name, or "HEAD" when detached, followed by a newline, hence the
  // "\n" in the checks.
  return r.git({"rev-parse", "--abbrev-ref", "HEAD"});
}

// One row of the table. setup builds the repository, then command and args go through the
// dispatcher.
struct Scenario {
  const char* name;
  std::function<void(Repo&)> setup;
  const char* command;
  json args;  // repoPath and provider are added
  // This answer is expected from the system provider, and from builtin too when that column is
  // "=".
  std::string system;
  std::string builtin;
  // This optional check runs after the answer with the repository, the provider name and the raw
  // answer. Left empty, it is skipped.
  std::function<void(const Repo&, const std::string& provider, const std::string& answer)> check =
      {};
  // For bare rows the Repo is built with false, and the config is read from "config" rather than
  // ".git/config".
  bool bare = false;
};

// Only a trailing "*" acts as a wildcard, so "err *" accepts any answer starting with "err ". An
// empty expectation matches only an empty answer.
bool matches(const std::string& expected, const std::string& got) {
  if (!expected.empty() && expected.back() == '*')
    return got.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
  return got == expected;
}

std::string with_provider(std::string s, const std::string& provider) {
  // Each search restarts at the beginning. It ends because neither provider name contains "$P".
  for (size_t at; (at = s.find("$P")) != std::string::npos;) s.replace(at, 2, provider);
  return s;
}

// This is the answer of a checkout or rebase that needed no stash.
const std::string kClean =
    R"(ok {"providerUsed":"$P","autoStashApplied":false,"autoStashPopError":null})";
const std::string kStashed =
    R"(ok {"providerUsed":"$P","autoStashApplied":true,"autoStashPopError":null})";

// The order of rows fixes each instance's index and so its generated name.
std::vector<Scenario> scenarios() {
  return {
      {"clean", base, "git_status", json::object(), R"(ok {"currentBranch":"main","files":[]})",
       "="},
      {"modified",
       [](Repo& r) {
         base(r);
         r.write("a.md", "changed\n");
       },
       "git_status", json::object(),
       R"(ok {"currentBranch":"main","files":[{"path":"a.md","status":"modified","staged":false}]})",
       "="},
      {"modified in index and tree",
       [](Repo& r) {
         base(r);
         r.write("a.md", "staged\n");
         r.git({"add", "a.md"});
         r.write("a.md", "and more\n");
       },
       "git_status", json::object(),
       R"(ok {"currentBranch":"main","files":[{"path":"a.md","status":"modified","staged":true}]})",
       "="},
      {"untracked only",
       [](Repo& r) {
         base(r);
         r.write("notes/x.md", "x\n");
         // The system client reports a wholly untracked folder as one entry with a trailing slash,
         // while the library lists each file in it.
         r.write("notes/y.md", "y\n");
       },
       "git_status", json::object(),
       R"(ok {"currentBranch":"main","files":[{"path":"notes/","status":"untracked","staged":false}]})",
       R"(ok {"currentBranch":"main","files":[{"path":"notes/x.md","status":"untracked","staged":false},)"
       R"({"path":"notes/y.md","status":"untracked","staged":false}]})"},
      {"names with spaces and accents",
       [](Repo& r) {
         base(r);
         r.write("caf\xC3\xA9 note.md", "x\n");
         // The names come back as they are, with the quotes escaped only as JSON requires.
         r.write("my \"quoted\" file.md", "y\n");
       },
       "git_status", json::object(),
       "ok {\"currentBranch\":\"main\",\"files\":[{\"path\":\"caf\xC3\xA9 "
       "note.md\",\"status\":\"untracked\","
       "\"staged\":false},{\"path\":\"my \\\"quoted\\\" "
       "file.md\",\"status\":\"untracked\",\"staged\":false}]}",
       "="},
      {"ignored only",
       [](Repo& r) {
         // The ignore file is written before base so the commit holds it, leaving only the ignored
         // log, which status omits.
         r.write(".gitignore", "*.log\n");
         base(r);
         r.write("debug.log", "noise\n");
       },
       "git_status", json::object(), R"(ok {"currentBranch":"main","files":[]})", "="},
      {"staged rename",
       [](Repo& r) {
         base(r);
         // The system client reports the rename under the new name, the library under the old one.
         r.git({"mv", "a.md", "moved.md"});
       },
       "git_status", json::object(),
       R"(ok {"currentBranch":"main","files":[{"path":"moved.md","status":"renamed","staged":true}]})",
       R"(ok {"currentBranch":"main","files":[{"path":"a.md","status":"renamed","staged":true}]})"},
      {"deleted",
       [](Repo& r) {
         base(r);
         std::filesystem::remove(r / "b.md");
       },
       "git_status", json::object(),
       R"(ok {"currentBranch":"main","files":[{"path":"b.md","status":"deleted","staged":false}]})",
       "="},
      {"no commits yet",
       [](Repo& r) {
         r.write("new.md", "n\n");
         r.write("staged.md", "s\n");
         // With no commits the branch reads as "HEAD", and the two providers list the added and
         // untracked files in opposite order.
         r.git({"add", "staged.md"});
       },
       "git_status", json::object(),
       R"(ok {"currentBranch":"HEAD","files":[{"path":"staged.md","status":"added","staged":true},)"
       R"({"path":"new.md","status":"untracked","staged":false}]})",
       R"(ok {"currentBranch":"HEAD","files":[{"path":"new.md","status":"untracked","staged":false},)"
       R"({"path":"staged.md","status":"added","staged":true}]})"},
      {"no commits yet: branch list", [](Repo&) {}, "git_branch_list", json::object(),
       "err fatal: ambiguous argument 'HEAD'*", R"(ok {"currentBranch":"HEAD","branches":[]})"},
      {"bare repository",
       [](Repo& r) {
         // Status needs a work tree, so both providers fail on a bare repository.
         r.git({"init", "-q", "--bare"});
       },
       "git_status", json::object(), "err fatal: this operation must be run in a work tree",
       "err Failed to read Git status: *", nullptr, true},
      {"detached HEAD",
       [](Repo& r) {
         with_feature(r);
         // Detached at feature's commit, the branch reads as "HEAD" while the tree is clean.
         r.git({"checkout", "-q", "--detach", "feature"});
       },
       "git_status", json::object(), R"(ok {"currentBranch":"HEAD","files":[]})", "="},
      {"detached HEAD: branch list",
       [](Repo& r) {
         with_feature(r);
         r.git({"checkout", "-q", "--detach", "feature"});
       },
       "git_branch_list", json::object(),
       R"(ok {"currentBranch":"HEAD","branches":["feature","main"]})", "="},
      {"branch list in byte order",
       [](Repo& r) {
         with_feature(r);
         // Byte order puts the uppercase "Zeta" ahead of the lowercase names.
         r.git({"branch", "Zeta"});
       },
       "git_branch_list", json::object(),
       R"(ok {"currentBranch":"main","branches":["Zeta","feature","main"]})", "="},

      {"clean checkout",
       with_feature,
       "git_checkout",
       {{"branch", "feature"}},
       kClean,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         // A clean checkout leaves no stash behind.
         EXPECT_EQ(head_branch(r), "feature\n");
         EXPECT_EQ(r.stash_list(), "");
       }},
      {"dirty checkout with auto-stash",
       [](Repo& r) {
         with_feature(r);
         r.write("a.md", "one\nmine\n");
         // The tracked edit and the untracked file are both stashed and carried across the
         // checkout. The stash is then popped and dropped, so the list ends empty.
         r.write("u.md", "untracked\n");
       },
       "git_checkout",
       {{"branch", "feature"}},
       kStashed,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(head_branch(r), "feature\n");
         EXPECT_EQ(r.read("a.md"), "one\nmine\n");
         EXPECT_EQ(r.read("u.md"), "untracked\n");
         EXPECT_EQ(r.stash_list(), "");
       }},
      {"checkout with only an untracked file",
       [](Repo& r) {
         with_feature(r);
         // An untracked file alone is enough to stash.
         r.write("u.md", "untracked\n");
       },
       "git_checkout",
       {{"branch", "feature"}},
       kStashed,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.read("u.md"), "untracked\n");
       }},
      {"checkout with only a nested repository",
       [](Repo& r) {
         with_feature(r);
         // An untracked nested repository also triggers the stash, and its file is back
         // afterwards.
         gitfx::git(r.path(), {"init", "-q", "nested"});
         r.write("nested/n.md", "n\n");
       },
       "git_checkout",
       {{"branch", "feature"}},
       kStashed,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.read("nested/n.md"), "n\n");
         EXPECT_EQ(r.stash_list(), "");
       }},
      {"checkout with only ignored changes",
       [](Repo& r) {
         // Ignored files do not count as changes, so the answer is kClean and the log file stays
         // in place.
         r.write(".gitignore", "*.log\n");
         with_feature(r);
         r.write("debug.log", "noise\n");
       },
       "git_checkout",
       {{"branch", "feature"}},
       kClean,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_TRUE(r.exists("debug.log"));
       }},
      {"checkout without auto-stash",
       [](Repo& r) {
         with_feature(r);
         // With autoStash false the edit is carried across as it stands. feature does not change
         // a.md.
         r.write("a.md", "one\nmine\n");
       },
       "git_checkout",
       {{"branch", "feature"}, {"autoStash", false}},
       kClean,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.read("a.md"), "one\nmine\n");
         EXPECT_EQ(r.stash_list(), "");
       }},
      {"missing branch",
       [](Repo& r) {
         // The edit is stashed before the branch lookup fails, so the tree shows the committed
         // text and the stash remains, as the check below shows.
         base(r);
         r.write("a.md", "mine\n");
       },
       "git_checkout",
       {{"branch", "nosuch"}},
       "err fatal: invalid reference: nosuch",
       "err Target branch not found: *",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.read("a.md"), "one\n");
         EXPECT_TRUE(matches("On main: vellora-auto-stash*", r.stash_list()));
       }},
      {"a file name is no branch",
       [](Repo& r) {
         // A file name is refused as a branch. With autoStash false nothing is stashed and the
         // edit stays untouched.
         base(r);
         r.write("a.md", "mine\n");
       },
       "git_checkout",
       {{"branch", "a.md"}, {"autoStash", false}},
       "err fatal: invalid reference: a.md",
       "err Target branch not found: *",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.read("a.md"), "mine\n");
       }},
      {"a revision is no branch",
       [](Repo& r) {
         // main~1 names a revision, not a branch.
         base(r);
         r.write("a.md", "two\n");
         r.commit_all("second");
       },
       "git_checkout",
       {{"branch", "main~1"}},
       kClean,
       "err Target branch not found: *",
       [](const Repo& r, const std::string& provider, const std::string&) {
         // git detaches HEAD at the revision; the library checks out local branches only.
         EXPECT_EQ(head_branch(r), provider == "system" ? "HEAD\n" : "main\n");
         EXPECT_EQ(r.read("a.md"), provider == "system" ? "one\n" : "two\n");
       }},
      {"branch that reads as an option",
       [](Repo& r) {
         // "-f" is refused before any stash is made, so the edit stays in place and the stash list
         // is empty.
         base(r);
         r.write("a.md", "mine\n");
       },
       "git_checkout",
       {{"branch", "-f"}},
       "err Invalid branch name: -f",
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.read("a.md"), "mine\n");
         EXPECT_EQ(r.stash_list(), "");
       }},
      {"pop conflict",
       [](Repo& r) {
         // feature and the local edit both change a.md. The checkout succeeds after stashing, but
         // the pop conflicts.
         on_branches(r, {{"feature", "a.md", "feature line\n"}});
         r.write("a.md", "my line\n");
       },
       "git_checkout",
       {{"branch", "feature"}},
       R"(ok {"providerUsed":"system","autoStashApplied":true,"autoStashPopError":"*)",
       R"(ok {"providerUsed":"builtin","autoStashApplied":true,"autoStashPopError":"Failed to apply auto-stash*)",
       [](const Repo& r, const std::string&, const std::string& got) {
         EXPECT_EQ(head_branch(r), "feature\n");
         // The pop error must carry text, not be an empty string.
         EXPECT_EQ(got.find("\"autoStashPopError\":\"\""), std::string::npos) << got;
         EXPECT_TRUE(matches("On main: vellora-auto-stash*", r.stash_list()))
             << "the stash is kept";
         // The kept stash still holds the local line.
         EXPECT_EQ(r.git({"show", "stash@{0}:a.md"}), "my line\n");
       }},

      {"rebase onto its own base",
       with_feature,
       "git_rebase",
       {{"ontoBranch", "main"}},
       kClean,
       "="},
      {"conflicting rebase",
       [](Repo& r) {
         // Both branches change a.md, so replaying feature on main conflicts. The untracked u.md
         // makes the rebase stash first.
         on_branches(r, {{"feature", "a.md", "feature line\n"}, {"main", "a.md", "main line\n"}});
         r.git({"checkout", "-q", "feature"});
         r.write("u.md", "untracked\n");
       },
       "git_rebase",
       {{"ontoBranch", "main"}},
       "err *",
       "err Rebase stopped due to conflicts.",
       [](const Repo& r, const std::string& provider, const std::string& got) {
         // Whatever the system message says, something must follow "err ".
         EXPECT_NE(got, "err ");
         EXPECT_TRUE(matches("On feature: vellora-auto-stash*", r.stash_list()));
         // git leaves its rebase stopped at the conflict; the library aborts it.
         EXPECT_EQ(std::filesystem::exists(r / ".git/rebase-merge"), provider == "system");
         if (provider == "builtin") {
           EXPECT_EQ(head_branch(r), "feature\n");
           EXPECT_EQ(r.read("a.md"), "feature line\n");
         }
       }},
      {"rebase with an already-applied commit",
       [](Repo& r) {
         // main makes the same c.md change as feature's first commit, so the rebase drops that
         // commit and only the d.md commit stays above main.
         on_branches(r, {{"feature", "c.md", "shared change\n"},
                         {"feature", "d.md", "feature only\n"},
                         {"main", "c.md", "shared change\n"}});
         r.git({"checkout", "-q", "feature"});
       },
       "git_rebase",
       {{"ontoBranch", "main"}},
       kClean,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.git({"log", "--format=%s", "main..feature"}), "feature edits d.md\n");
         EXPECT_EQ(head_branch(r), "feature\n");
         EXPECT_FALSE(std::filesystem::exists(r / ".git/rebase-merge"));
         EXPECT_EQ(r.read("d.md"), "feature only\n");
       }},
      {"dirty rebase restores the stash",
       [](Repo& r) {
         // main gains a commit after feature split off, and f.md is edited without a commit, so
         // the rebase must stash, replay and pop.
         with_feature(r);
         r.write("a.md", "two\n");
         r.commit_all("main moves on");
         r.git({"checkout", "-q", "feature"});
         r.write("f.md", "edited\n");
       },
       "git_rebase",
       {{"ontoBranch", "main"}},
       kStashed,
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         // The uncommitted edit returns, and main's newer a.md is in the tree.
         EXPECT_EQ(r.read("f.md"), "edited\n");
         EXPECT_EQ(r.read("a.md"), "two\n");
         EXPECT_EQ(r.stash_list(), "");
       }},
      {"rebase onto a missing branch",
       base,
       "git_rebase",
       {{"ontoBranch", "nosuch"}},
       "err fatal: invalid upstream 'nosuch'",
       "err Failed to resolve target branch: *"},

      {"commit of selected and deleted paths",
       [](Repo& r) {
         // c.md is left unselected and b.md is deleted, so the commit should hold the a.md edit
         // and the deletion but not c.md.
         base(r);
         r.write("a.md", "changed\n");
         std::filesystem::remove(r / "b.md");
         r.write("c.md", "not selected\n");
       },
       "git_commit",
       {{"message", "Edit a, drop b\n"}, {"selectedPaths", {"a.md", "b.md"}}},
       "ok null",
       "=",
       [](const Repo& r, const std::string& provider, const std::string&) {
         EXPECT_EQ(r.git({"ls-tree", "--name-only", "HEAD"}), "a.md\n");
         EXPECT_EQ(r.git({"status", "--porcelain"}), "?? c.md\n");
         // The system client takes its author from the repository's settings, while the library
         // writes Vellora as author and committer.
         EXPECT_EQ(r.git({"log", "-1", "--format=%an|%cn"}),
                   provider == "system" ? "Test User|Test User\n" : "Vellora|Vellora\n");
         // %B prints the message plus one newline, and the given message already ends in one.
         EXPECT_EQ(r.git({"log", "-1", "--format=%B"}), "Edit a, drop b\n\n");
       }},
      {"commit takes names literally",
       [](Repo& r) {
         // A file literally named "*.md" sits beside a modified a.md.
         base(r);
         r.write("*.md", "star\n");
         r.write("a.md", "changed\n");
       },
       "git_commit",
       {{"message", "star"}, {"selectedPaths", {"*.md"}}},
       "ok null",
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         // Only the file named "*.md" is committed. The name is not expanded to match a.md.
         EXPECT_EQ(r.git({"show", "--name-only", "--format=", "HEAD"}), "*.md\n");
         EXPECT_EQ(r.git({"status", "--porcelain"}), " M a.md\n");
       }},
      {"commit includes what was staged before",
       [](Repo& r) {
         // b.md is staged before the call and is not selected.
         base(r);
         r.write("b.md", "staged earlier\n");
         r.git({"add", "b.md"});
         r.write("a.md", "selected\n");
       },
       "git_commit",
       {{"message", "m"}, {"selectedPaths", {"a.md"}}},
       "ok null",
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         // Content staged earlier goes in alongside the selection.
         EXPECT_EQ(r.git({"show", "--name-only", "--format=", "HEAD"}), "a.md\nb.md\n");
       }},
      {"commit of a path outside the tree",
       base,
       "git_commit",
       {{"message", "m"}, {"selectedPaths", {"a.md", "../a.md"}}},
       "err fatal: ../a.md: '../a.md' is outside repository*",
       "err Failed to stage deletion for ../a.md: path must not begin with \".\" or \"..\"",
       [](const Repo& r, const std::string&, const std::string&) {
         // One bad path fails the whole commit, so the count stays at 1.
         EXPECT_EQ(r.git({"rev-list", "--count", "HEAD"}), "1\n");
       }},
      {"commit of a path in a subfolder",
       [](Repo& r) {
         base(r);
         r.write("sub/dir/n.md", "n\n");
       },
       "git_commit",
       {{"message", "m"}, {"selectedPaths", {"sub/dir/n.md"}}},
       "ok null",
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(r.git({"show", "--name-only", "--format=", "HEAD"}), "sub/dir/n.md\n");
       }},
      {"first commit",
       [](Repo& r) { r.write("a.md", "first\n"); },
       "git_commit",
       {{"message", "first"}, {"selectedPaths", {"a.md"}}},
       "ok null",
       "=",
       [](const Repo& r, const std::string&, const std::string&) {
         EXPECT_EQ(head_branch(r), "main\n");
         EXPECT_EQ(r.git({"rev-list", "--count", "HEAD"}), "1\n");
       }},
      {"empty commit message",
       base,
       "git_commit",
       {{"message", " \n\t "}, {"selectedPaths", {"a.md"}}},
       "err Commit message cannot be empty.",
       "="},
      {"nothing selected",
       base,
       "git_commit",
       {{"message", "m"}, {"selectedPaths", json::array()}},
       "err Select at least one file for commit.",
       "="},
      {"absolute path selected",
       base,
       "git_commit",
       {{"message", "m"}, {"selectedPaths", {"/etc/hostname"}}},
       "err fatal: /etc/hostname: '/etc/hostname' is outside repository*",
       "err Failed to stage deletion for /etc/hostname: path must be relative to the repository "
       "root"},

      {"history fields with \"|\" in them",
       [](Repo& r) {
         base(r);
         r.write("a.md", "two\n");
         r.git({"add", "a.md"});
         r.git({"commit", "-q", "-m", "fix | tidy"});
         r.write("a.md", "three\n");
         r.git({"add", "a.md"});
         // The author name, like the subject above, contains the "|" that separates fields in the
         // log format.
         gitfx::git(r.path(), {"commit", "-q", "-m", "plain"}, {"GIT_AUTHOR_NAME=Ann|Lee"});
       },
       "git_commit_history",
       {{"limit", 2}},
       "ok *",
       "=",
       [](const Repo& r, const std::string&, const std::string& got) {
         // Each hash is 40 characters on its own line, so the second starts at 41, just past the
         // newline.
         auto hashes = r.git({"log", "-2", "--format=%H"});
         // pop_back drops the newline that log prints after the date.
         auto date = r.git({"log", "-1", "--format=%ad", "--date=short"});
         date.pop_back();
         nlohmann::ordered_json expected =
             nlohmann::ordered_json::array({{{"hash", hashes.substr(0, 40)},
                                             {"author", "Ann"},
                                             {"date", "Lee"},
                                             {"message", date}},
                                            {{"hash", hashes.substr(41, 40)},
                                             {"author", "Test User"},
                                             {"date", date},
                                             {"message", "fix "}}});
         EXPECT_EQ(got, "ok " + expected.dump());
       }},
      {"history with accents",
       [](Repo& r) {
         base(r);
         r.write("a.md", "two\n");
         r.git({"add", "a.md"});
         // Author and message carry non-ASCII UTF-8, which must come back byte for byte.
         gitfx::git(r.path(),
                    {"commit", "-q", "-m",
                     "caf\xC3\xA9 \xC3\xBC"
                     "ber"},
                    {"GIT_AUTHOR_NAME=Zo\xC3\xAB"});
       },
       "git_commit_history",
       {{"limit", 1}},
       "ok [{\"hash\":*",
       "=",
       [](const Repo&, const std::string&, const std::string& got) {
         EXPECT_NE(got.find("\"author\":\"Zo\xC3\xAB\""), std::string::npos) << got;
         EXPECT_NE(got.find("\"message\":\"caf\xC3\xA9 \xC3\xBC"
                            "ber\"}]"),
                   std::string::npos)
             << got;
       }},
      {"history of a repository without commits",
       [](Repo&) {},
       "git_commit_history",
       {{"limit", 5}},
       "err fatal: your current branch 'main' does not have any commits yet",
       "="},
      {"diff of an unchanged file",
       [](Repo& r) {
         base(r);
         // Setting color.diff to always in the repository must still not bring colour codes into
         // the answer.
         r.git({"config", "color.diff", "always"});
       },
       "git_file_diff",
       {{"filePath", "a.md"}},
       R"(ok "")",
       "="},
      {"diff of a changed file",
       [](Repo& r) {
         base(r);
         r.git({"config", "color.diff", "always"});
         r.write("a.md", "one\nadded\n");
       },
       "git_file_diff",
       {{"filePath", "a.md"}},
       "ok \"diff --git a/a.md b/a.md\\n*",
       "=",
       [](const Repo&, const std::string&, const std::string& got) {
         // substr(3) drops "ok " so that the rest parses as one JSON string.
         auto text = json::parse(got.substr(3)).get<std::string>();
         EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no colour codes";
         EXPECT_NE(text.find("\n+added\n"), std::string::npos);
         // The diff text keeps its final newline.
         EXPECT_EQ(text.back(), '\n');
       }},
  };
}

// The table is built once, on first use. A function-local static is needed because
// INSTANTIATE_TEST_SUITE_P calls table().size() during static initialization, and scenario_name
// reads names from it too.
const std::vector<Scenario>& table() {
  static const std::vector<Scenario> all = scenarios();
  return all;
}

// Settings a repository from elsewhere may carry that change the form of git's output: the
// app's own reads answer as without them.
const char* kReshaping =
    "[column]\n\tui = always\n"
    "[i18n]\n\tlogOutputEncoding = ISO-8859-1\n\tcommitEncoding = ISO-8859-1\n"
    "[status]\n\tshowUntrackedFiles = no\n\trelativePaths = false\n\tbranch = true\n"
    "\tshort = true\n\trenames = false\n\taheadBehind = false\n"
    "[branch]\n\tsort = -refname\n"
    "[color]\n\tui = always\n\tstatus = always\n\tbranch = always\n\tdiff = always\n"
    "[core]\n\tquotePath = false\n\tpager = cat\n\twarnAmbiguousRefs = false\n"
    "[log]\n\tdecorate = full\n\tdate = iso\n\tabbrevCommit = true\n\tmailmap = true\n"
    "[format]\n\tpretty = oneline\n"
    "[diff]\n\tnoprefix = true\n\tmnemonicPrefix = true\n\trelative = true\n"
    "\tcontext = 0\n\tinterHunkContext = 5\n\talgorithm = histogram\n"
    "\tsuppressBlankEmpty = true\n\tsubmodule = log\n\trenames = false\n";

// These four commands only read, and only for them are answers compared with and without
// kReshaping.
bool is_read(const std::string& command) {
  return command == "git_status" || command == "git_branch_list" ||
         command == "git_commit_history" || command == "git_file_diff";
}

// The parameter holds the row index, the provider name, and whether kReshaping is appended to the
// config.
class Scenarios : public ::testing::TestWithParam<std::tuple<size_t, const char*, bool>> {};

TEST_P(Scenarios, Answer) {
  const auto& s = table()[std::get<0>(GetParam())];
  const std::string provider = std::get<1>(GetParam());
  const bool reshaped = std::get<2>(GetParam());
  SCOPED_TRACE(std::string(s.name) + " / " + provider + (reshaped ? " / reshaping config" : ""));
  // For bare rows the Repo is built with false, and the setup does the init.
  Repo repo(!s.bare);
  s.setup(repo);
  json args = s.args;
  args["repoPath"] = repo.path();
  args["provider"] = provider;
  // A bare repository keeps its config at the top, a work tree under .git.
  const std::string config_file = repo / (s.bare ? "config" : ".git/config");
  // The original text is kept so it can be written back after the call.
  const std::string config = gitfx::read_file(config_file);
  std::string plain;
  if (reshaped) {
    // For reads, the answer under the repository's own config is taken first, as the reference for
    // the reshaped run.
    if (is_read(s.command)) plain = gitfx::answer(gitfx::call(s.command, args));
    // The reshaping settings are appended after the existing ones.
    gitfx::write_file(config_file, config + kReshaping);
  }
  auto got = gitfx::answer(gitfx::call(s.command, args));
  // The checks read the repository with plain git.
  if (reshaped) gitfx::write_file(config_file, config);
  // The builtin column is used only for builtin and only when it is not "=".
  std::string expected = provider == "builtin" && s.builtin != "=" ? s.builtin : s.system;
  expected = with_provider(expected, provider);
  EXPECT_TRUE(matches(expected, got)) << "expected " << expected << "\n     got " << got;
  if (reshaped && is_read(s.command)) {
    // Under the reshaping config a read must answer exactly as it did without it.
    EXPECT_EQ(got, plain);
  }
  if (s.check) s.check(repo, provider, got);
}

// Test names allow only letters, digits and underscores, so every other character becomes '_'. For
// example, "pop conflict" for builtin with reshaping is named "pop_conflict_builtin_reshaped".
std::string scenario_name(const ::testing::TestParamInfo<Scenarios::ParamType>& info) {
  std::string name = table()[std::get<0>(info.param)].name;
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out + "_" + std::get<1>(info.param) + (std::get<2>(info.param) ? "_reshaped" : "");
}

// Every row runs four times: once per provider, each with and without reshaping.
INSTANTIATE_TEST_SUITE_P(Providers, Scenarios,
                         ::testing::Combine(::testing::Range<size_t>(0, table().size()),
                                            ::testing::Values("system", "builtin"),
                                            ::testing::Bool()),
                         scenario_name);

}  // namespace
