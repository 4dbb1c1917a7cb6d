// The core's throughput through the dispatcher, in one process, each row beside a
// baseline measured in the same run (interleaved runs, min / median): save_file,
// file_snapshots, a 1 MB argument, the knowledge graph (with where its time goes and
// its growth over 4x the notes), git_status with the system provider and
// parse_markdown on real-looking notes. The collection is generated from a seed:
// notes with front matter, aliases in links, CRLF lines and non-ASCII text.
//   core_bench [seed] [notes]   (defaults: 7, 12000)
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/memory.h"
#include "base/path.h"
#include "baselines.h"
#include "commands/dispatch.h"
#include "git/runner.h"
#include "markdown/markdown.h"
#include "workspace/links.h"
#include "workspace/note_links.h"
#include "workspace/walk.h"

namespace fs = std::filesystem;
namespace ws = vellora::workspace;
using vellora::commands::dispatch;

namespace {

// ---- The collection ------------------------------------------------------------

const char* const kWords[] = {
    "river",  "stone",  "garden", "window", "market", "letter", "summer", "winter",
    "planet", "signal", "bridge", "forest", "engine", "valley", "mirror", "harbor",
    "paper",  "silver", "candle", "thread", "island", "meadow", "rocket", "tunnel",
    "anchor", "copper", "ember",  "café",   "naïve",  "Straße", "résumé", "Ελληνικά",
    "ещё",    "日本語", "über",   "façade", "Ærø",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

struct Note {
  std::string path;
  std::string stem;
};

// One note's text: front matter with aliases and tags, headings, prose with
// wikilinks (a third with an alias or a heading), a list, a code block, a table.
std::string note_text(std::mt19937_64& rng, const std::vector<Note>& notes, size_t self,
                      size_t bytes, bool crlf) {
  auto word = [&] { return std::string(kWords[rng() % kWordCount]); };
  const char* nl = crlf ? "\r\n" : "\n";
  std::string t;
  t += std::string("---") + nl + "title: " + notes[self].stem + nl + "aliases: [" + word() + ", " +
       word() + "]" + nl + "tags: [notes, " + word() + "]" + nl + "created: 2024-0" +
       std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + nl + "---" + nl + nl;
  t += "# " + notes[self].stem + nl + nl;
  for (int para = 0; t.size() < bytes; ++para) {
    if (para % 4 == 3) t += "## " + word() + " " + word() + nl + nl;
    const size_t sentences = 2 + rng() % 4;
    for (size_t s = 0; s < sentences; ++s) {
      const size_t words = 6 + rng() % 10;
      for (size_t w = 0; w < words; ++w) {
        t += (w ? " " : "") + word();
        if (rng() % 150 == 0) {
          // Skewed targets: a few notes draw most links; one in forty names no note.
          const double u = std::uniform_real_distribution<double>(0, 1)(rng);
          const Note& to =
              notes[static_cast<size_t>(std::pow(u, 3) * static_cast<double>(notes.size()))];
          const unsigned kind = rng() % 6;
          if (rng() % 40 == 0)
            t += " [[missing " + word() + "]]";
          else if (kind == 0)
            t += " [[" + to.stem + "|" + word() + " " + word() + "]]";
          else if (kind == 1)
            t += " [[" + to.stem + "#" + word() + "]]";
          else
            t += " [[" + to.stem + "]]";
        } else if (rng() % 25 == 0) {
          t += " **" + word() + "**";
        }
      }
      t += ". ";
    }
    t += nl;
    t += nl;
    if (para % 7 == 5)
      t += std::string("- [ ] ") + word() + nl + "- [x] " + word() + nl + "- " + word() + nl + nl;
    if (para % 11 == 9)
      t += std::string("```js") + nl + "const x = \"" + word() + "\";" + nl + "```" + nl + nl;
    if (para % 13 == 12)
      t += std::string("| a | b |") + nl + "|---|--:|" + nl + "| " + word() + " | 1 |" + nl + nl;
  }
  return t;
}

struct Collection {
  std::string root;
  std::vector<Note> notes;
  std::vector<std::string> texts;  // kept for the documents built from them
};

// `count` notes of 1-8 KB in folders of about 40, a tenth with CRLF lines.
Collection make_collection(const std::string& root, size_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Collection c{root, {}, {}};
  const size_t folders = std::max<size_t>(1, count / 40);
  for (size_t i = 0; i < count; ++i) {
    const std::string dir = root + "/area " + std::to_string(i % folders / 10) + "/topic-" +
                            std::to_string(i % folders);
    std::string stem = std::string(kWords[rng() % kWordCount]) + " " + std::to_string(i);
    c.notes.push_back(Note{dir + "/" + stem + ".md", stem});
  }
  for (size_t i = 0; i < count; ++i) {
    fs::create_directories(fs::path(c.notes[i].path).parent_path());
    const size_t bytes = 1024 + rng() % 7168;
    c.texts.push_back(note_text(rng, c.notes, i, bytes, rng() % 10 == 0));
    std::ofstream(c.notes[i].path, std::ios::binary) << c.texts.back();
  }
  return c;
}

// ---- Measuring -----------------------------------------------------------------

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Stat {
  double min = 0, median = 0;
};

Stat stat_of(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

// `ours` and `base` take turns, after two warm-up calls each, so a busy machine weighs
// on both alike.
std::pair<Stat, Stat> pair_ms(int runs, const std::function<void()>& ours,
                              const std::function<void()>& base) {
  for (int i = 0; i < 2; ++i) ours(), base();
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    double t0 = now_ms();
    ours();
    a.push_back(now_ms() - t0);
    t0 = now_ms();
    base();
    b.push_back(now_ms() - t0);
  }
  return {stat_of(a), stat_of(b)};
}

Stat alone_ms(int runs, const std::function<void()>& f) {
  f();
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const double t0 = now_ms();
    f();
    t.push_back(now_ms() - t0);
  }
  return stat_of(t);
}

bool all_met = true;

void row(const char* what, Stat ours, const char* base_name, Stat base, double goal) {
  const double ratio = ours.median / base.median;
  const bool met = goal <= 0 || ratio <= goal;
  if (!met) all_met = false;
  std::printf("%-40s %8.2f / %8.2f ms  %-34s %8.2f / %8.2f ms  %5.2fx / %5.2fx", what, ours.min,
              ours.median, base_name, base.min, base.median, ours.min / base.min, ratio);
  if (goal > 0) std::printf("  goal %.2fx %s", goal, met ? "met" : "NOT met");
  std::printf("\n");
}

void must_ok(const vellora::commands::Reply& r, const char* what) {
  if (!r.ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.json.substr(0, 300).c_str());
    std::exit(1);
  }
}

std::string args_json(const nlohmann::json& j) {
  return j.dump();
}

// ---- Baselines -----------------------------------------------------------------

// What a safe save costs at least: a temporary file written and synced, renamed over
// the target, the folder synced.
void raw_safe_save(const std::string& dir, const std::string& target, const std::string& bytes) {
  const std::string tmp = dir + "/.raw-save.tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  if (::rename(tmp.c_str(), target.c_str()) != 0) std::abort();
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dfd);
  ::close(dfd);
}

void raw_reads(const std::vector<std::string>& paths, std::vector<std::string>& bufs) {
  bufs.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    ::fstat(fd, &st);
    bufs[i].resize(static_cast<size_t>(st.st_size));
    if (::read(fd, bufs[i].data(), bufs[i].size()) != st.st_size) std::abort();
    ::close(fd);
  }
}

// ---- The graph, step by step ---------------------------------------------------

class NoteWalk : public ws::WalkVisitor {
 public:
  void file(const ws::DirEntry& e) override {
    all.push_back(e.path);
    if (vellora::base::extension_of(e.name) == std::string_view("md")) notes.push_back(e.path);
  }
  std::vector<std::string> all, notes;
};

// Where the graph's time goes, each step timed on its own: the walk, reading every
// note, scanning the texts for links, the stem index with its lookups, and writing
// the reply (the dispatcher's call less the body's).
void graph_breakdown(const std::string& root, Stat dispatched) {
  NoteWalk walk;
  const Stat walk_t = alone_ms(3, [&] {
    walk = NoteWalk();
    ws::walk_tree(root, walk);
  });
  std::vector<std::string> texts(walk.notes.size());
  const Stat read_t = alone_ms(3, [&] {
    for (size_t i = 0; i < walk.notes.size(); ++i) ws::read_whole_file(walk.notes[i], texts[i]);
  });
  std::vector<std::string_view> names;
  const Stat scan_t = alone_ms(3, [&] {
    names.clear();
    for (const auto& t : texts)
      ws::for_each_wikilink(t, [&](std::string_view n) { names.push_back(n); });
  });
  size_t hits = 0;
  const Stat index_t = alone_ms(3, [&] {
    std::unordered_map<std::string_view, const std::string*> by_stem;
    for (const auto& p : walk.all)
      by_stem.try_emplace(ws::link_stem(vellora::base::file_name_of(p).value_or("")), &p);
    hits = 0;
    for (auto n : names) hits += by_stem.count(n);
  });
  const Stat body_t = alone_ms(3, [&] { (void)ws::get_knowledge_graph(root); });
  std::printf(
      "  where the time goes (min ms): walk %.1f, read %.1f, scan %.1f, index %.1f; body %.1f, "
      "reply %.1f "
      "(%zu notes, %zu links found)\n",
      walk_t.min, read_t.min, scan_t.min, index_t.min, body_t.min, dispatched.min - body_t.min,
      walk.notes.size(), hits);
}

Stat graph_row(const std::string& root, const char* label, Stat* rg_out) {
  const std::string args = args_json({{"workspaceRoot", root}});
  const std::vector<std::string> rg = {"rg",   "-j1", "--no-ignore",     "--hidden", "-g",
                                       "*.md", "-o",  "\\[\\[.*?\\]\\]", root};
  auto [ours, base] = pair_ms(
      5, [&] { must_ok(dispatch("get_knowledge_graph", args), "graph"); },
      [&] { bench::run_quiet(rg); });
  row(label, ours, "rg -j1 -o '\\[\\[.*?\\]\\]'", base, 1.2);
  *rg_out = base;
  return ours;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own allocation policy, so that figures are the program's.
  vellora::base::keep_large_blocks_for_reuse();
  const uint64_t seed = argc > 1 ? std::stoull(argv[1]) : 7;
  const size_t count = argc > 2 ? std::stoul(argv[2]) : 12000;
  char tmpl[] = "/tmp/vellora-core-bench-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  for (const char* v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"}) ::unsetenv(v);

  double t0 = now_ms();
  const Collection big = make_collection(dir + "/notes", count, seed);
  const Collection quarter = make_collection(dir + "/quarter", count / 4, seed + 1);
  std::printf("core bench: seed %llu, %zu notes (and %zu), generated in %.0f ms\n",
              static_cast<unsigned long long>(seed), count, count / 4, now_ms() - t0);
  std::printf("%-40s %-22s  %-34s %-22s  %s\n", "row", "min / median", "baseline", "min / median",
              "ratio min / median");

  // save_file of a 1 MB document.
  std::string mb;
  for (size_t i = 0; mb.size() < (1u << 20); ++i) mb += big.texts[i];
  mb.resize(1u << 20);
  while ((static_cast<unsigned char>(mb.back()) & 0xC0) == 0x80) mb.pop_back();
  if ((static_cast<unsigned char>(mb.back()) & 0x80) != 0) mb.pop_back();
  const std::string save_target = dir + "/saved.md";
  const std::string save_args = args_json({{"path", save_target}, {"content", mb}});
  {
    auto [ours, base] = pair_ms(
        15, [&] { must_ok(dispatch("save_file", save_args), "save_file"); },
        [&] { raw_safe_save(dir, dir + "/raw.md", mb); });
    row("save_file 1 MB", ours, "tmp + fsync + rename + dir fsync", base, 2.0);
  }

  // file_snapshots of 50 notes of about 100 KB.
  std::vector<std::string> snap_paths;
  for (int i = 0; i < 50; ++i) {
    std::string text;
    for (size_t k = static_cast<size_t>(i) * 40; text.size() < 100 * 1024; ++k)
      text += big.texts[k % big.texts.size()];
    snap_paths.push_back(dir + "/open-" + std::to_string(i) + ".md");
    std::ofstream(snap_paths.back(), std::ios::binary) << text;
  }
  {
    const std::string args = args_json({{"paths", snap_paths}});
    std::vector<std::string> bufs;
    auto [ours, base] = pair_ms(
        15, [&] { must_ok(dispatch("file_snapshots", args), "file_snapshots"); },
        [&] { raw_reads(snap_paths, bufs); });
    row("file_snapshots 50 x 100 KB", ours, "open + read() into buffers", base, 3.0);
  }

  // A 1 MB argument and a body that does next to nothing (a root that cannot exist).
  {
    const std::string args = args_json({{"workspaceRoot", mb}});
    const Stat t = alone_ms(15, [&] { (void)dispatch("get_knowledge_graph", args); });
    const bool met = t.median < 2.0;
    if (!met) all_met = false;
    std::printf("%-40s %8.2f / %8.2f ms  %-34s goal < 2 ms %s\n", "1 MB argument, trivial body",
                t.min, t.median, "", met ? "met" : "NOT met");
  }

  // The knowledge graph of the collection and of a quarter of it.
  Stat rg_big, rg_quarter;
  const Stat g_big = graph_row(big.root, "get_knowledge_graph, all notes", &rg_big);
  graph_breakdown(big.root, g_big);
  const Stat g_quarter = graph_row(quarter.root, "get_knowledge_graph, a quarter", &rg_quarter);
  {
    const double growth = g_big.median / g_quarter.median;
    const bool met = growth <= 4.5;
    if (!met) all_met = false;
    std::printf("%-40s %8.2fx (rg %.2fx)  goal 4x the notes within 4.5x the time %s\n",
                "graph growth, 4x the notes", growth, rg_big.median / rg_quarter.median,
                met ? "met" : "NOT met");
  }

  // git_status, system provider, on a repository of the collection with changes.
  {
    const std::string repo = big.root;
    auto git = [&](std::vector<std::string> a) {
      if (!vellora::git::run_git(repo, a,
                                 {"GIT_AUTHOR_NAME=Bench", "GIT_AUTHOR_EMAIL=b@localhost",
                                  "GIT_COMMITTER_NAME=Bench", "GIT_COMMITTER_EMAIL=b@localhost"}))
        std::exit(1);
    };
    git({"init", "-q", "-b", "main"});
    ::sleep(1);  // the index must be newer than the files, or every entry is racily clean
    git({"add", "-A"});
    git({"commit", "-q", "-m", "generated"});
    for (size_t i = 0; i < big.notes.size(); i += 100)
      std::ofstream(big.notes[i].path, std::ios::app) << "changed\n";
    for (int i = 0; i < 60; ++i)
      std::ofstream(repo + "/new note " + std::to_string(i) + ".md") << "new\n";
    const std::string args = args_json({{"repoPath", repo}, {"provider", "system"}});
    const std::string script = dir + "/status.sh";
    // The three git runs of one call, ten times over, so the shell's own start counts once.
    std::ofstream(script)
        << "cd \"$1\"\nfor i in 1 2 3 4 5 6 7 8 9 10; do\n"
           "git --version\ngit rev-parse --is-inside-work-tree\ngit status --porcelain=1 -b\n"
           "done >/dev/null\n";
    std::vector<double> ours, base;
    for (int i = 0; i < 2; ++i) must_ok(dispatch("git_status", args), "git_status");
    for (int i = 0; i < 8; ++i) {
      double s = now_ms();
      for (int k = 0; k < 10; ++k) must_ok(dispatch("git_status", args), "git_status");
      ours.push_back((now_ms() - s) / 10);
      s = now_ms();
      bench::run_quiet({"bash", script, repo});
      base.push_back((now_ms() - s) / 10);
    }
    row("git_status, system", stat_of(ours), "the same 3 git runs from a script", stat_of(base),
        1.05);
  }

  // parse_markdown on 1 MB of notes: with their front matter, and without it.
  {
    std::string with_fm, without_fm;
    for (size_t i = 0; with_fm.size() < (1u << 20); ++i) with_fm += big.texts[i] + "\n";
    for (size_t i = 0; without_fm.size() < (1u << 20); ++i) {
      const std::string& t = big.texts[i];
      const size_t end = t.find("\n---", 3);
      without_fm += t.substr(t.find('\n', end + 1) + 1) + "\n";
    }
    for (const auto& [label, doc] : {std::pair{"parse_markdown 1 MB notes, front matter", &with_fm},
                                     std::pair{"parse_markdown 1 MB notes, none", &without_fm}}) {
      const std::string args = args_json({{"content", *doc}});
      auto [ours, base] = pair_ms(
          7, [&] { must_ok(dispatch("parse_markdown", args), "parse_markdown"); },
          [&] { (void)bench::cmark_html(*doc); });
      row(label, ours, "cmark-gfm in process, same extensions", base, 1.5);
    }
  }

  std::printf("goals %s\n", all_met ? "all met" : "NOT all met");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
