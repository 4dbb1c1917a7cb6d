// Search, backlinks and the knowledge graph over a generated vault, each figure
// printed beside a baseline measured in the same run (ripgrep and grep on the same
// files). Usage: links_bench [seed] [notes]   (defaults: 42, 10000)
//        links_bench --generate DIR [seed] [notes]   writes the vault alone into DIR
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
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
#include <vector>

#include "baselines.h"
#include "support/peak_memory.h"
#include "workspace/links.h"
#include "workspace/note_links.h"

namespace fs = std::filesystem;
namespace ws = vellora::workspace;

namespace {

// ---- The vault -----------------------------------------------------------------

const char* const kWords[] = {
    "river",   "stone",  "lorem",  "ipsum",  "dolor",  "amet",   "garden", "window", "market",
    "letter",  "summer", "winter", "planet", "signal", "bridge", "forest", "engine", "valley",
    "mirror",  "harbor", "paper",  "silver", "candle", "thread", "island", "meadow", "rocket",
    "saddle",  "tunnel", "velvet", "anchor", "basket", "copper", "desert", "ember",  "falcon",
    "glacier", "hollow", "jungle", "kettle", "café",   "naïve",  "Straße", "résumé", "Ελληνικά",
    "ещё",     "日本語", "über",   "façade", "Ærø",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

struct Vault {
  std::string root;
  std::vector<std::string> notes;  // paths of the .md notes
  std::vector<std::string> stems;  // stem of note i
};

// `notes` notes in notes/20 folders (a twentieth of them top-level areas), about
// 5 KB each with eight wikilinks to skewed targets, a tenth of them with CRLF lines,
// some duplicate stems and .txt/.png namesakes, plus decoy ".git" and
// "node_modules" folders of two files per note.
Vault make_vault(const std::string& root, size_t notes, uint64_t seed, bool decoys) {
  std::mt19937_64 rng(seed);
  auto word = [&] { return std::string(kWords[rng() % kWordCount]); };
  Vault v{root, {}, {}};
  const size_t folders = std::max<size_t>(1, notes / 20);
  const size_t areas = std::max<size_t>(1, folders / 20);
  std::vector<std::string> dirs;
  for (size_t a = 0; a < areas; ++a) {
    const std::string area = root + "/area-" + std::to_string(a);
    dirs.push_back(area);
    for (size_t t = 0; dirs.size() < folders * (a + 1) / areas; ++t)
      dirs.push_back(area + "/topic " + std::to_string(t));
  }
  for (const auto& d : dirs) fs::create_directories(d);
  for (size_t i = 0; i < notes; ++i) {
    // One note in a hundred reuses an earlier stem in another folder.
    const bool dup = i > 10 && rng() % 100 == 0;
    v.stems.push_back(dup ? v.stems[rng() % i] : word() + "-" + std::to_string(i));
  }
  std::string text;
  for (size_t i = 0; i < notes; ++i) {
    const bool crlf = rng() % 10 == 0;
    text.clear();
    text += "# " + v.stems[i] + (crlf ? "\r\n" : "\n");
    std::vector<size_t> link_lines;
    for (int k = 0; k < 8; ++k) link_lines.push_back(rng() % 60);
    for (size_t line = 0; line < 60; ++line) {
      const size_t words = 8 + rng() % 7;
      for (size_t w = 0; w < words; ++w) text += (w ? " " : "") + word();
      for (size_t l : link_lines) {
        if (l != line) continue;
        // Skewed targets: a few notes draw most links; one in fifty names a missing note.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        const size_t target = static_cast<size_t>(std::pow(u, 3) * static_cast<double>(notes));
        text +=
            rng() % 50 == 0 ? " [[missing " + word() + "]]" : " see [[" + v.stems[target] + "]]";
      }
      text += crlf ? "\r\n" : "\n";
    }
    const std::string path = dirs[i % dirs.size()] + "/" + v.stems[i] + ".md";
    std::ofstream(path, std::ios::binary) << text;
    v.notes.push_back(path);
    if (i % 50 == 0)
      std::ofstream(dirs[(i + 7) % dirs.size()] + "/" + v.stems[i] + ".txt") << "namesake\n";
    if (i % 80 == 0)
      std::ofstream(dirs[(i + 3) % dirs.size()] + "/" + v.stems[i] + ".png") << "PNG";
  }
  if (decoys) {
    for (size_t i = 0; i < notes; ++i) {
      const std::string obj = root + "/.git/objects/" + std::to_string(i % 256);
      const std::string mod = root + "/node_modules/pkg-" + std::to_string(i % 500);
      if (i < 500) fs::create_directories(mod);
      if (i < 256) fs::create_directories(obj);
      std::ofstream(obj + "/" + std::to_string(i)) << "blob";
      std::ofstream(mod + "/" + v.stems[i % notes] + ".md") << "[[" << v.stems[0] << "]] river\n";
    }
  }
  return v;
}

uint64_t tree_bytes(const std::string& root) {
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

// ---- Measuring -----------------------------------------------------------------

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Best wall time of `runs` calls, after one warm-up call: the machine is shared, and
// the fastest run is the one least disturbed by other work.
double best_ms(int runs, const std::function<void()>& f) {
  f();
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const double start = now_ms();
    f();
    t.push_back(now_ms() - start);
  }
  return *std::min_element(t.begin(), t.end());
}

double best_cmd_ms(int runs, const std::vector<std::string>& argv) {
  if (!bench::run_quiet(argv)) return NAN;
  return best_ms(runs, [&] { bench::run_quiet(argv); });
}

void row(const std::string& what, double ours, const std::string& base_name, double base) {
  std::printf("  %-44s %9.1f ms   %-22s %9.1f ms   ratio %.2f\n", what.c_str(), ours,
              base_name.c_str(), base, ours / base);
}

// The same file set the walks read: the three skipped folder names left out, no
// ignore files, hidden entries included.
std::vector<std::string> rg_walk(std::vector<std::string> args) {
  std::vector<std::string> out = {"rg",    "-j1", "--no-ignore",   "--hidden", "-g",
                                  "!.git", "-g",  "!node_modules", "-g",       "!target"};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

struct Figures {
  double graph_ms = 0, backlinks_ms = 0, walk_ms = 0;
};

Figures measure_vault(const Vault& v, const std::string& label) {
  Figures f;
  const std::string& popular = v.stems[0];
  const std::string needle = "[[" + popular + "]]";
  size_t found = 0;
  f.backlinks_ms = best_ms(5, [&] { found = ws::get_backlinks(v.notes[0], v.root)->size(); });
  const double rg_l =
      best_cmd_ms(3, rg_walk({"-F", "-l", "-g", "*.{md,markdown,txt}", needle, v.root}));
  row("get_backlinks (" + std::to_string(found) + " notes)", f.backlinks_ms, "rg -j1 -F -l", rg_l);

  size_t nodes = 0, links = 0;
  double mib = 0;
  f.graph_ms = best_ms(5, [&] {
    auto g = ws::get_knowledge_graph(v.root);
    nodes = g->nodes.size();
    links = g->links.size();
  });
  mib = vellora::testing::peak_mib([&] { (void)ws::get_knowledge_graph(v.root); });
  const double rg_o =
      best_cmd_ms(3, rg_walk({"-o", "-N", "-g", "*.md", "\\[\\[.*?\\]\\]", v.root}));
  row("get_knowledge_graph", f.graph_ms, "rg -j1 -o '[[.*?]]'", rg_o);
  std::vector<std::string> paths;
  f.walk_ms = best_ms(5, [&] {
    paths.clear();
    ws::find_files_by_stem(v.root, popular, paths);
  });
  row("  of which the walk alone", f.walk_ms, "rg -j1 --files",
      best_cmd_ms(5, rg_walk({"--files", v.root})));
  std::printf("  %s graph: %zu nodes, %zu links, peak memory +%.1f MiB\n", label.c_str(), nodes,
              links, mib);
  return f;
}

// ---- Folder links ----------------------------------------------------------------

// Real folders L0 .. L<levels-1> side by side under `root`, 20 notes each linking to the
// next level's notes; with `repeated` each level links to the next by two folder links
// ("a" and "b"), so the walk from L0 meets the last level by 2^(levels-1) paths, else by
// one. Answers the walk's root.
std::string make_link_levels(const std::string& root, int levels, bool repeated) {
  auto level = [&](int i) { return root + "/L" + std::to_string(i); };
  for (int i = 0; i < levels; ++i) {
    fs::create_directories(level(i));
    for (int n = 0; n < 20; ++n)
      std::ofstream(level(i) + "/n" + std::to_string(i) + "-" + std::to_string(n) + ".md")
          << "# level " << i << "\nriver [[n" << i + 1 << "-" << n << "]] and [[n0-0]]\n";
    if (i + 1 == levels) continue;
    fs::create_directory_symlink(level(i + 1), level(i) + "/a");
    if (repeated) fs::create_directory_symlink(level(i + 1), level(i) + "/b");
  }
  return level(0);
}

void measure_link_levels(const std::string& dir) {
  constexpr int kLevels = 22;
  const std::string linked = make_link_levels(dir + "/linked", kLevels, true);
  const std::string plain = make_link_levels(dir + "/plain-links", kLevels, false);
  std::printf("folder links, %d levels of 20 notes, each linking twice to the next (2^%d paths):\n",
              kLevels, kLevels - 1);
  const auto both = [&](const std::string& what, const std::function<void(const std::string&)>& f) {
    const double ours = best_ms(5, [&] { f(linked); });
    row(what, ours, "same tree, one link", best_ms(5, [&] { f(plain); }));
  };
  both("get_knowledge_graph", [](const std::string& r) { (void)ws::get_knowledge_graph(r); });
  both("get_backlinks", [](const std::string& r) { (void)ws::get_backlinks(r + "/n0-0.md", r); });
  both("search_workspace", [](const std::string& r) { (void)ws::search_workspace({r}, "zqxjv"); });
  both("resolve_wikilink, no such note",
       [](const std::string& r) { (void)ws::resolve_wikilink("nowhere", r); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--generate") {
    const uint64_t seed = argc > 3 ? std::stoull(argv[3]) : 42;
    const size_t notes = argc > 4 ? std::stoul(argv[4]) : 10000;
    make_vault(argv[2], notes, seed, true);
    return 0;
  }
  const uint64_t seed = argc > 1 ? std::stoull(argv[1]) : 42;
  const size_t notes = argc > 2 ? std::stoul(argv[2]) : 10000;
  char tmpl[] = "/tmp/vellora-links-bench-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  std::printf("links bench: seed %llu, vault of %zu notes in %zu folders\n",
              static_cast<unsigned long long>(seed), notes, notes / 20);

  double start = now_ms();
  const Vault big = make_vault(dir + "/vault", notes, seed, true);
  const Vault small = make_vault(dir + "/small", notes / 10, seed + 1, true);
  const Vault plain = make_vault(dir + "/plain", 1000, seed + 2, false);
  std::printf(
      "  generated in %.0f ms: vault %.1f MB (with %zu decoy files), small vault %zu notes\n",
      now_ms() - start, static_cast<double>(tree_bytes(big.root)) / 1e6, 2 * notes,
      small.notes.size());

  // The page's case: the ten recently opened files, a word they hold.
  std::vector<std::string> recent(big.notes.begin() + 100, big.notes.begin() + 110);
  size_t hits = 0;
  const double recent_ms =
      best_ms(9, [&] { hits = ws::search_workspace(recent, "River")->size(); });
  std::vector<std::string> rg_recent = {"rg", "-j1", "-i", "-F", "River"},
                           grep_recent = {"grep", "-i", "-F", "River"};
  rg_recent.insert(rg_recent.end(), recent.begin(), recent.end());
  grep_recent.insert(grep_recent.end(), recent.begin(), recent.end());
  std::printf("search_workspace:\n");
  row("10 recent files, \"River\" (" + std::to_string(hits) + " hits)", recent_ms, "rg -j1 -i -F",
      best_cmd_ms(9, rg_recent));
  row("", recent_ms, "grep -i -F", best_cmd_ms(9, grep_recent));

  // A folder of 1,000 notes and a query without a hit: every file read whole.
  const double none_ms =
      best_ms(5, [&] { hits = ws::search_workspace({plain.root}, "zqxjv")->size(); });
  row("folder of 1,000 notes, no hit", none_ms, "rg -j1 -i -F",
      best_cmd_ms(5, rg_walk({"-i", "-F", "zqxjv", plain.root})));
  row("", none_ms, "grep -r -i -F",
      best_cmd_ms(5, {"grep", "-r", "-i", "-F", "zqxjv", plain.root}));

  std::printf("vault of %zu notes:\n", big.notes.size());
  const Figures fb = measure_vault(big, std::to_string(big.notes.size()));
  std::printf("vault of %zu notes:\n", small.notes.size());
  const Figures fs_ = measure_vault(small, std::to_string(small.notes.size()));
  std::printf(
      "growth %zu -> %zu notes (10x): graph %.1fx, backlinks %.1fx, walk %.1fx (linear: about "
      "10x)\n",
      small.notes.size(), big.notes.size(), fb.graph_ms / fs_.graph_ms,
      fb.backlinks_ms / fs_.backlinks_ms, fb.walk_ms / fs_.walk_ms);

  // What resolving each link with a walk of its own would cost, from 50 such walks.
  std::vector<std::string> paths;
  const double walk_ms = best_ms(1,
                                 [&] {
                                   for (int i = 0; i < 50; ++i) {
                                     paths.clear();
                                     ws::find_files_by_stem(big.root, big.stems[i * 7], paths);
                                   }
                                 }) /
                         50;
  auto g = ws::get_knowledge_graph(big.root);
  std::printf(
      "a walk per link instead: %.1f ms a walk x %zu links = about %.0f s (one walk: %.0f ms)\n",
      walk_ms, g->links.size(), walk_ms * static_cast<double>(g->links.size()) / 1000, fb.graph_ms);

  measure_link_levels(dir);

  fs::remove_all(dir);
  return 0;
}
