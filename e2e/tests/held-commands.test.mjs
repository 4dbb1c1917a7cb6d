// A command that takes minutes, or never ends, holds nothing of the user's own work. In a
// repository whose Git never answers (a configuration that includes a device, a pipe as
// the ignore file), beside a folder-link graph being walked for the knowledge graph or a
// wikilink, or after opening a note that is costly to render: a note opened next, typed
// into with real keys, shows the typing in its preview, Ctrl+S puts it on the disk within
// 2 s, and closing the window ends the program within 2 s with no git process left.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync, readdirSync, readlinkSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { BINARY, makeDirs, waitFor, withApp } from "../lib/app.mjs";
import { click, closeRequest, keys, typeText } from "../lib/xinput.mjs";
import { DEEP_ALL, LIMIT, appReady, caretToEnd, exists, runPaletteEntry, texts, waitText, writeSettings } from "./views-helpers.mjs";

const TYPED = "typed while held";

// ---- the processes ------------------------------------------------------------------

const pids = () => readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map(Number);
const read = (file) => {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return null;
  }
};
const tasksOf = (pid) => {
  try {
    return readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
};
const childrenOf = (pid) =>
  tasksOf(pid).flatMap((t) => (read(`/proc/${pid}/task/${t}/children`) ?? "").split(" ").filter(Boolean).map(Number));

// The program, a child of the driver.
function programOf(app) {
  const binary = realpathSync(BINARY);
  const pid = childrenOf(app.driver.pid).find((p) => {
    try {
      return readlinkSync(`/proc/${p}/exe`) === binary;
    } catch {
      return false;
    }
  });
  assert.ok(pid, "the program runs under the driver");
  return pid;
}

// Gone, or a zombie that nothing waited for yet: it runs no more.
const ended = (pid) => {
  const stat = read(`/proc/${pid}/stat`);
  return stat === null || stat.slice(stat.lastIndexOf(")") + 2)[0] === "Z";
};

// The live git processes working in `folder`.
function gitsIn(folder) {
  let root;
  try {
    root = realpathSync(folder);
  } catch {
    return [];
  }
  return pids().filter((pid) => {
    if (!(read(`/proc/${pid}/comm`) ?? "").startsWith("git") || ended(pid)) return false;
    try {
      return (readlinkSync(`/proc/${pid}/cwd`) + "/").startsWith(root + "/");
    } catch {
      return false;
    }
  });
}

// ---- the situations -----------------------------------------------------------------

// A repository with a committed note and an untracked one; `spoil(dir)` then makes its Git
// hang.
function spoiledRepo(work, spoil) {
  const dir = join(work, "repo");
  mkdirSync(dir);
  const git = (...args) => execFileSync("git", args, { cwd: dir, stdio: "ignore" });
  git("init", "-q", "-b", "main");
  writeFileSync(join(dir, "note.md"), "# Held\n\nA note of the repository.\n");
  git("add", "note.md");
  git("-c", "user.name=Test User", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", "Notes");
  writeFileSync(join(dir, "other.md"), "# Other\n\nWords");
  spoil(dir);
  return { note: join(dir, "note.md"), other: join(dir, "other.md") };
}
const includesDevice = (dir) => appendFileSync(join(dir, ".git/config"), "[include]\n\tpath = /dev/ptmx\n");
const pipeAs = (name) => (dir) => execFileSync("mkfifo", [join(dir, name)]);

// A note beside folders that each link twice to the next, `levels` deep: a few folders,
// and 2^levels paths for a walk that follows every link.
function linkGraph(work, note, levels = 22) {
  const dir = join(work, "vault");
  for (let i = 0; i <= levels; i++) mkdirSync(join(dir, "levels", `l${i}`), { recursive: true });
  for (let i = 0; i < levels; i++)
    for (const name of ["a", "b"]) symlinkSync(join(dir, "levels", `l${i + 1}`), join(dir, "levels", `l${i}`, name));
  writeFileSync(join(dir, "note.md"), note);
  mkdirSync(join(work, "elsewhere"));
  writeFileSync(join(work, "elsewhere", "other.md"), "# Other\n\nWords");
  return { note: join(dir, "note.md"), other: join(work, "elsewhere", "other.md") };
}

// A note of many abbreviation definitions over a long text.
function costlyNote(work) {
  const defs = Array.from({ length: 6000 }, (_, i) => `*[AB${i}]: abbreviation number ${i}`).join("\n");
  const words = Array.from({ length: 6000 }, (_, i) => `Line ${i} says AB${i} and AB${(i * 7) % 6000} again.`).join("\n\n");
  const note = join(work, "costly.md");
  writeFileSync(note, `# Costly\n\n${words}\n\n${defs}\n`);
  writeFileSync(join(work, "other.md"), "# Other\n\nWords");
  return { note, other: join(work, "other.md") };
}

async function startGraph(app) {
  await runPaletteEntry(app, "Open Knowledge Graph");
  // Walks enter each real folder once, so the graph may be read before its loading shows.
  await waitFor(async () => (await exists(app, "[data-testid=graph-loading]")) || (await exists(app, "[data-testid=knowledge-graph]")), {
    what: "the graph being read",
  });
  await click(app, "[aria-label='Close graph']");
  await waitFor(async () => !(await exists(app, "[data-testid=knowledge-graph]")), { what: "the graph to close" });
}

async function clickWikilink(app) {
  const at = await waitFor(
    () =>
      app.exec(`${DEEP_ALL}; const el = deepAll("a.wikilink")[0]; if (!el) return null;
        const r = mainRect(el); return r.width > 0 ? { x: r.left + Math.min(r.width / 2, 40), y: r.top + r.height / 2 } : null;`),
    { what: "the wikilink in the preview" },
  );
  await app.xdotool("mousemove", "1", "1");
  await click(app, at);
}

// Closes the window as the user does: the program ends within 2 s of the request (sent
// once the tool that sends it has ended), and no git of it is left.
async function closeAndEnd(app, program, dirs) {
  await closeRequest(app);
  const closing = Date.now();
  await waitFor(() => ended(program), { timeoutMs: 2000, intervalMs: 20, what: "the program to end" });
  assert.ok(Date.now() - closing < 2000, `ended ${Date.now() - closing} ms after the close request`);
  assert.deepEqual(gitsIn(dirs.work), [], "no git process is left");
}

const SITUATIONS = [
  {
    name: "a repository whose configuration includes a device that never ends a read",
    make: (work) => spoiledRepo(work, includesDevice),
    gitHangs: true,
  },
  { name: "a repository with a pipe as its .gitignore", make: (work) => spoiledRepo(work, pipeAs(".gitignore")), gitHangs: true },
  {
    name: "a repository with a pipe as its .gitignore, read by the built-in Git",
    make: (work) => spoiledRepo(work, pipeAs(".gitignore")),
    settings: { gitProvider: "builtin" },
  },
  {
    name: "a repository with a pipe as its .gitattributes, read by the built-in Git",
    make: (work) => spoiledRepo(work, pipeAs(".gitattributes")),
    settings: { gitProvider: "builtin" },
  },
  {
    name: "a folder-link graph while the knowledge graph is read",
    make: (work) => linkGraph(work, "# Vault\n\nA note.\n"),
    start: startGraph,
  },
  {
    name: "a folder-link graph while a clicked wikilink is looked for",
    make: (work) => linkGraph(work, "# Vault\n\nSee [[Nowhere]].\n"),
    start: clickWikilink,
    env: { VELLORA_COMPOSITING: "auto" },
  },
  { name: "a note that is costly to render", make: (work) => costlyNote(work) },
];

for (const s of SITUATIONS) {
  test(`${s.name}: the next note saves, previews and the window closes`, LIMIT, async () => {
    const dirs = makeDirs();
    const held = s.make(dirs.work);
    writeSettings(dirs, { previewVisible: true, autoSave: false, ...s.settings });
    try {
      await withApp({ dirs, args: [held.note], dialogs: [held.other], env: s.env }, async (app) => {
        await appReady(app);
        await waitText(app, "[data-testid=tab-caption]", basename(held.note));
        const program = programOf(app);
        if (s.start) await s.start(app);
        if (s.gitHangs) await waitFor(() => gitsIn(dirs.work).length > 0, { what: "git to hang" });

        await keys(app, "ctrl+o");
        await waitText(app, "[data-testid=tab-caption]", "other.md");
        await caretToEnd(app);
        await typeText(app, ` ${TYPED}`);
        await waitFor(async () => (await texts(app, "[data-testid=preview-content] p")).some((t) => t.includes(TYPED)), {
          timeoutMs: 10000,
          what: "the preview to follow the typing",
        });

        await keys(app, "ctrl+s");
        const saving = Date.now();
        await waitFor(() => read(held.other)?.includes(TYPED), { timeoutMs: 2000, intervalMs: 20, what: "the save on the disk" });
        assert.ok(Date.now() - saving < 2000, `saved after ${Date.now() - saving} ms`);

        await closeAndEnd(app, program, dirs);
      });
    } finally {
      // Never a git left blocked on a pipe or a device, whatever failed.
      for (const pid of gitsIn(dirs.work)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          /* gone */
        }
      }
    }
  });
}
