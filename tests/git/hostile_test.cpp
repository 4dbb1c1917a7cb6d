// Repositories that name programs in their own configuration, as one that came from elsewhere
// may. What the app runs by itself (every read command, both providers) starts none of them and
// answers as the same repository answers without the setting; what the user starts still runs
// the repository's hooks and filters, but never its fsmonitor.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>

#include "git/runner.h"
#include "git_fixture.h"

using gitfx::Repo;
using gitfx::TempDir;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

void write_script(const std::string& path, const std::string& body) {
  gitfx::write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

// A program that records each start in a file of its own folder. It answers a little text
// and never reads its input, so a filter protocol or a pager ends at once.
class Marker {
 public:
  Marker() { write_script(program(), "echo \"$*\" >> '" + record() + "'\necho hostile"); }
  std::string program() const { return dir_ / "marker"; }
  std::string record() const { return dir_ / "ran"; }
  bool ran() const { return fs::exists(record()); }
  std::string starts() const { return gitfx::read_file(record()); }
  void reset() const { fs::remove(record()); }

 private:
  TempDir dir_;
};

// A new modification time for the files whose contents status must read, so that each
// command sees them stat-dirty, as after an editor saved them unchanged.
void stir(const Repo& r) {
  static int tick = 0;
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365) +
              std::chrono::seconds(++tick);
  for (const char* f : {"a.md", "same.md", "odd.txt"})
    if (r.exists(f)) fs::last_write_time(r / f, when);
}

// Rewrites HEAD as a commit carrying a PGP signature header, so a history that shows
// signatures starts gpg.program on it.
void sign_head(const Repo& r) {
  std::string body = r.git({"cat-file", "commit", "HEAD"});
  body.insert(body.find("\n\n"),
              "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEEhostile\n "
              "-----END PGP SIGNATURE-----");
  gitfx::write_file(r / ".git/signed", body);
  auto id = r.git({"hash-object", "-t", "commit", "-w", ".git/signed"});
  r.git({"update-ref", "HEAD", id.substr(0, id.find('\n'))});
  fs::remove(r / ".git/signed");
}

// Committed attributes route every note to a driver the repository may define; a modified
// note, one saved unchanged, an odd driver name, an untracked note, a signed HEAD, two branches.
void ordinary(Repo& r) {
  r.write(".gitattributes", "*.md filter=hostile diff=hostile\n*.txt filter=a=b\n");
  r.write("a.md", "one\n");
  r.write("same.md", "same\n");
  r.write("odd.txt", "odd\n");
  r.commit_all("init");
  sign_head(r);
  r.git({"branch", "feature"});
  r.write("a.md", "two\n");
  r.write("odd.txt", "ODD\n");
  r.write("new.md", "new\n");
}

// `args` with `more` added.
json with(json args, const json& more) {
  args.update(more);
  return args;
}

// Every read command the page makes, with one provider, each answer on a line.
std::string read_answers(const Repo& r, const std::string& provider) {
  std::string out;
  auto ask = [&](const char* name, json args) {
    stir(r);
    out += std::string(name) + " " + gitfx::answer(gitfx::call(name, args)) + "\n";
  };
  const json repo = {{"repoPath", r.path()}, {"provider", provider}};
  ask("git_capabilities", repo);
  ask("git_repo_root", {{"filePath", r / "a.md"}});
  ask("git_status", repo);
  ask("git_branch_list", repo);
  ask("git_commit_history", with(repo, {{"limit", 20}}));
  for (const char* file : {"a.md", "same.md", "odd.txt"})
    ask("git_file_diff", with(repo, {{"filePath", file}}));
  return out;
}

void config(const Repo& r, const std::string& key, const std::string& value) {
  r.git({"config", key, value});
}

void append_config(const Repo& r, const std::string& text) {
  std::ofstream(r / ".git/config", std::ios::app) << text;
}

struct Hostile {
  const char* name;
  std::function<void(const Repo&, const std::string& marker)> apply;
  // A plain git run that starts the marker, showing the setting is live; none when only a
  // terminal would start it.
  std::vector<std::string> live_with;
  // The user's own global configuration beside the repository's.
  std::string global = "";
};

const std::vector<std::string> kStatus{"status", "--porcelain"};
const std::vector<std::string> kDiff{"diff", "--", "a.md"};

std::vector<Hostile> hostile_settings() {
  return {
      {"fsmonitor", [](auto& r, auto& m) { config(r, "core.fsmonitor", m); }, kStatus},
      {"diff.external", [](auto& r, auto& m) { config(r, "diff.external", m); }, kDiff},
      {"textconv", [](auto& r, auto& m) { config(r, "diff.hostile.textconv", m); }, kDiff},
      {"diff driver command", [](auto& r, auto& m) { config(r, "diff.hostile.command", m); },
       kDiff},
      {"required clean filter",
       [](auto& r, auto& m) {
         config(r, "filter.hostile.clean", m);
         config(r, "filter.hostile.required", "true");
       },
       kStatus},
      {"smudge filter",
       [](auto& r, auto& m) { config(r, "filter.hostile.smudge", m); },
       {"cat-file", "--filters", "HEAD:same.md"}},
      {"process filter", [](auto& r, auto& m) { config(r, "filter.hostile.process", m); }, kStatus},
      {"filter whose name holds \"=\"",
       [](auto& r, auto& m) { append_config(r, "[filter \"a=b\"]\n\tclean = " + m + "\n"); },
       kStatus},
      {"filter in an included file",
       [](auto& r, auto& m) {
         gitfx::write_file(r / ".git/more.cfg", "[filter \"hostile\"]\n\tclean = " + m + "\n");
         config(r, "include.path", "more.cfg");
       },
       kStatus},
      {"filter in the worktree's own configuration",
       [](auto& r, auto& m) {
         config(r, "extensions.worktreeConfig", "true");
         r.git({"config", "--worktree", "filter.hostile.clean", m});
       },
       kStatus},
      {"filter redefined over the user's global one",
       [](auto& r, auto& m) { config(r, "filter.hostile.clean", m); }, kStatus,
       "[filter \"hostile\"]\n\tclean = cat\n\trequired = true\n"},
      {"pager",
       [](auto& r, auto& m) {
         config(r, "core.pager", m);
         for (const char* cmd : {"status", "branch", "log", "diff", "config", "rev-parse"})
           config(r, std::string("pager.") + cmd, m);
       },
       {}},
      {"editor",
       [](auto& r, auto& m) {
         config(r, "core.editor", m);
         config(r, "sequence.editor", m);
       },
       {}},
      {"post-index-change hook",
       [](auto& r, auto& m) { write_script(r / ".git/hooks/post-index-change", m); }, kStatus},
      {"hooks folder named by the repository",
       [](auto& r, auto& m) {
         write_script(r / ".git/shipped-hooks/post-index-change", m);
         config(r, "core.hooksPath", r / ".git/shipped-hooks");
       },
       kStatus},
      {"signature shown in the history",
       [](auto& r, auto& m) {
         config(r, "log.showSignature", "true");
         config(r, "gpg.program", m);
       },
       {"log", "-1", "--format=%s"}},
  };
}

TEST(Hostile, ReadCommandsStartNothingTheRepositoryNames) {
  for (const auto& setting : hostile_settings()) {
    SCOPED_TRACE(setting.name);
    Marker marker;
    TempDir global;
    std::optional<gitfx::ScopedEnv> global_env;
    if (!setting.global.empty()) {
      gitfx::write_file(global / "config", "[include]\n\tpath = " + gitfx::test_home() +
                                               "/.gitconfig\n" + setting.global);
      global_env.emplace("GIT_CONFIG_GLOBAL", global / "config");
    }
    Repo r;
    ordinary(r);
    const std::string system = read_answers(r, "system"), builtin = read_answers(r, "builtin");

    setting.apply(r, marker.program());
    if (!setting.live_with.empty()) {
      stir(r);
      gitfx::run_real_git(r.path(), setting.live_with);
      EXPECT_TRUE(marker.ran()) << "the setting does not start the program in plain git";
      marker.reset();
    }
    EXPECT_EQ(read_answers(r, "system"), system);
    EXPECT_EQ(read_answers(r, "builtin"), builtin);
    EXPECT_FALSE(marker.ran()) << marker.starts();
  }
}

// A partial clone fetches a missing object from its remote on demand, through the ssh
// command, credential helper or prompt its configuration names.
TEST(Hostile, LazyFetchOfAPartialCloneStartsNoTransport) {
  Marker marker;
  Repo r;
  r.write("a.md", "one\n");
  r.commit_all("init");
  auto blob = r.git({"rev-parse", "HEAD:a.md"}).substr(0, 40);
  fs::remove(r / (".git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2)));
  r.write("a.md", "two\n");
  const std::string before = read_answers(r, "system");

  config(r, "core.repositoryformatversion", "1");
  config(r, "extensions.partialClone", "origin");
  config(r, "remote.origin.url", "ssh://example.invalid/notes");
  config(r, "remote.origin.promisor", "true");
  config(r, "core.sshCommand", marker.program());
  config(r, "core.askPass", marker.program());
  config(r, "credential.helper", "!" + marker.program());
  gitfx::run_real_git(r.path(), kDiff);
  EXPECT_TRUE(marker.ran());
  marker.reset();

  auto diff =
      gitfx::answer(gitfx::call("git_file_diff", {{"repoPath", r.path()}, {"filePath", "a.md"}}));
  EXPECT_FALSE(marker.ran()) << marker.starts();
  // The diff fails as it does without the remote: the object is not there.
  EXPECT_EQ(diff.rfind("err ", 0), 0u) << diff;
  EXPECT_NE(diff.find("unable to read " + blob), std::string::npos) << diff;
  auto after = read_answers(r, "system");
  EXPECT_FALSE(marker.ran()) << marker.starts();
  // Every other read of the program answers as before (the library opens no partial clone).
  auto program_reads = [](std::string answers) {
    answers.erase(answers.find("git_file_diff"));
    auto root = answers.find("git_repo_root");
    return answers.erase(root, answers.find('\n', root) + 1 - root);
  };
  EXPECT_EQ(program_reads(after), program_reads(before));
}

// Checkout and rebase with their auto-stash and commit, in a repository whose own filters and
// hooks are harmless: they run as git runs them, the edits survive, and fsmonitor never starts.
TEST(Hostile, UserStartedOperationsRunTheRepositorysHooksButNoFsmonitor) {
  for (const std::string provider : {"system", "builtin"}) {
    SCOPED_TRACE(provider);
    Marker fsmonitor;
    TempDir tools;
    const std::string log = tools / "log";
    for (const char* name : {"clean", "smudge", "post-checkout", "pre-commit"})
      write_script(tools / name, std::string("echo ") + name + " >> '" + log + "'\nexec cat");

    Repo r;
    r.write(".gitattributes", "*.md filter=notes\n");
    r.write("a.md", "one\n");
    r.write("b.md", "two\n");
    r.commit_all("init");
    r.git({"checkout", "-q", "-b", "feature"});
    r.write("f.md", "feature\n");
    r.commit_all("feature work");
    r.git({"checkout", "-q", "main"});
    config(r, "filter.notes.clean", tools / "clean");
    config(r, "filter.notes.smudge", tools / "smudge");
    config(r, "filter.notes.required", "true");
    config(r, "core.fsmonitor", fsmonitor.program());
    for (const char* hook : {"post-checkout", "pre-commit"})
      fs::copy_file(tools / hook, r / (std::string(".git/hooks/") + hook));
    const json repo = {{"repoPath", r.path()}, {"provider", provider}};
    const std::string stashed = R"(ok {"providerUsed":")" + provider +
                                R"(","autoStashApplied":true,"autoStashPopError":null})";

    r.write("a.md", "my edit\n");
    EXPECT_EQ(gitfx::answer(gitfx::call("git_checkout", with(repo, {{"branch", "feature"}}))),
              stashed);
    EXPECT_EQ(r.read("a.md"), "my edit\n");
    EXPECT_EQ(r.git({"rev-parse", "--abbrev-ref", "HEAD"}), "feature\n");

    EXPECT_EQ(gitfx::answer(gitfx::call(
                  "git_commit", with(repo, {{"message", "keep"}, {"selectedPaths", {"a.md"}}}))),
              "ok null");
    EXPECT_EQ(r.git({"show", "HEAD:a.md"}), "my edit\n");

    r.write("b.md", "second edit\n");
    EXPECT_EQ(gitfx::answer(gitfx::call("git_rebase", with(repo, {{"ontoBranch", "main"}}))),
              stashed);
    EXPECT_EQ(r.read("b.md"), "second edit\n");
    EXPECT_EQ(r.git({"show", "HEAD:a.md"}), "my edit\n");
    EXPECT_EQ(r.stash_list(), "");

    EXPECT_FALSE(fsmonitor.ran()) << fsmonitor.starts();
    if (provider == "system") {
      auto ran = gitfx::read_file(log);
      for (const char* name : {"clean", "smudge", "post-checkout", "pre-commit"})
        EXPECT_NE(ran.find(name), std::string::npos) << name << " did not run:\n" << ran;
    }
  }
}

// A large-file extension installed in the user's global configuration keeps turning a file into
// its pointer for status, also when the repository repeats the same driver in its own config.
TEST(Hostile, GlobalFilterStillAppliesToStatus) {
  TempDir tools;
  const std::string log = tools / "log";
  write_script(tools / "to-pointer",
               "echo clean >> '" + log + "'\nprintf 'pointer %s\\n' \"$(sha1sum | cut -c1-40)\"");
  gitfx::write_file(tools / "global", "[include]\n\tpath = " + gitfx::test_home() +
                                          "/.gitconfig\n[filter \"big\"]\n\tclean = " +
                                          tools / "to-pointer" + "\n\trequired = true\n");
  gitfx::ScopedEnv global("GIT_CONFIG_GLOBAL", tools / "global");

  Repo r;
  r.write(".gitattributes", "*.bin filter=big\n");
  r.write("big.bin", "a large file\n");
  r.commit_all("init");
  ASSERT_EQ(r.git({"cat-file", "-p", "HEAD:big.bin"}).rfind("pointer ", 0), 0u);
  const std::string clean = R"(ok {"currentBranch":"main","files":[]})";
  auto touch = [&] {
    static int tick = 0;
    fs::last_write_time(r / "big.bin", fs::file_time_type::clock::now() - std::chrono::hours(48) +
                                           std::chrono::seconds(++tick));
    fs::remove(log);
  };

  touch();
  EXPECT_EQ(gitfx::answer(gitfx::call("git_status", {{"repoPath", r.path()}})), clean);
  EXPECT_EQ(gitfx::read_file(log), "clean\n");

  config(r, "filter.big.clean", tools / "to-pointer");
  config(r, "filter.big.required", "true");
  touch();
  EXPECT_EQ(gitfx::answer(gitfx::call("git_status", {{"repoPath", r.path()}})), clean);
  EXPECT_EQ(gitfx::read_file(log), "clean\n");

  r.write("big.bin", "a larger file now\n");
  auto diff = gitfx::answer(
      gitfx::call("git_file_diff", {{"repoPath", r.path()}, {"filePath", "big.bin"}}));
  EXPECT_NE(diff.find("\\n-pointer "), std::string::npos) << diff;  // JSON-escaped
  EXPECT_NE(diff.find("\\n+pointer "), std::string::npos) << diff;
}

// The overrides for each driver, from the configuration as `git config -z --show-scope` lists it.
TEST(Hostile, FilterOverrides) {
  using vellora::git::ConfigEntries;
  using vellora::git::filter_overrides;
  auto scan = [](std::initializer_list<std::string> records) {
    std::string out;
    for (const auto& r : records) out += r + std::string(1, '\0');
    return out;
  };
  auto rec = [](const std::string& scope, const std::string& key, const char* value) {
    return scope + std::string(1, '\0') + key + (value ? "\n" + std::string(value) : "");
  };
  const ConfigEntries off_with_required_false = {
      {"filter.x.clean", ""}, {"filter.x.smudge", ""}, {"filter.x.required", "false"}};
  const ConfigEntries all_off = {{"filter.x.clean", ""},
                                 {"filter.x.smudge", ""},
                                 {"filter.x.process", ""},
                                 {"filter.x.required", "false"}};
  const std::pair<std::string, ConfigEntries> cases[] = {
      {"", {}},
      {scan({rec("global", "filter.lfs.clean", "git-lfs clean -- %f"),
             rec("system", "filter.lfs.required", "true")}),
       {}},
      {scan({rec("local", "filter.x.clean", "evil")}), off_with_required_false},
      {scan({rec("worktree", "filter.x.smudge", "evil")}), off_with_required_false},
      {scan({rec("local", "filter.x.unknown", "1")}), off_with_required_false},
      {scan({rec("system", "filter.x.clean", "old"), rec("global", "filter.x.clean", "mine"),
             rec("global", "filter.x.required", nullptr), rec("local", "filter.x.clean", "evil"),
             rec("local", "filter.x.required", "false")}),
       {{"filter.x.clean", "mine"}, {"filter.x.smudge", ""}, {"filter.x.required", "true"}}},
      {scan({rec("global", "filter.x.clean", "mine"), rec("local", "filter.x.process", "evil")}),
       all_off},
      {scan({rec("global", "filter.x.process", "mine"), rec("local", "filter.x.process", "evil"),
             rec("command", "filter.x.smudge", "cli")}),
       {{"filter.x.clean", ""},
        {"filter.x.smudge", "cli"},
        {"filter.x.process", "mine"},
        {"filter.x.required", "false"}}},
      {scan({rec("local", "filter.a.b=c.clean", "evil"), rec("local", "filter.clean", "odd"),
             rec("local", "filter.\xff.smudge", "evil")}),
       {{"filter.a.b=c.clean", ""},
        {"filter.a.b=c.smudge", ""},
        {"filter.a.b=c.required", "false"},
        {"filter.\xff.clean", ""},
        {"filter.\xff.smudge", ""},
        {"filter.\xff.required", "false"}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(filter_overrides(text), expected) << text;
}

}  // namespace

// Settings the user's own environment gives git (as a parent git passes "-c" down) keep their
// places beside the app's.
TEST(Hostile, SettingsFromTheUsersEnvironmentStay) {
  Repo r;
  r.write("a.md", "one\n");
  r.commit_all("init");
  r.write("new.md", "new\n");
  gitfx::ScopedEnv count("GIT_CONFIG_COUNT", "1"),
      key("GIT_CONFIG_KEY_0", "status.showUntrackedFiles"), value("GIT_CONFIG_VALUE_0", "no");
  EXPECT_EQ(gitfx::answer(gitfx::call("git_status", {{"repoPath", r.path()}})),
            R"(ok {"currentBranch":"main","files":[]})");
}
