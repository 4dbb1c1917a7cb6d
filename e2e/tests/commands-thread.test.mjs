// Core commands run off the window's thread: while a slow one works, real key presses
// still reach the editor, in order; file commands still run one at a time in the order
// the page made them; and leaving the program waits for the commands already asked for.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { mainWindow, typeText } from "../lib/xinput.mjs";
import { LIMIT, appReady, waitText } from "./views-helpers.mjs";

// A repository whose status takes a while: many committed files, each then rewritten
// with the same size, so git must read every one of them again. `grow` adds more.
function slowRepo(dir, files = 12000) {
  mkdirSync(dir, { recursive: true });
  const git = (...args) => execFileSync("git", args, { cwd: dir, stdio: ["ignore", "pipe", "pipe"], maxBuffer: 1 << 26 });
  git("init", "-q", "-b", "main");
  git("config", "user.name", "Test User");
  git("config", "user.email", "test@example.invalid");
  git("config", "commit.gpgsign", "false");
  const body = (i, mark) => `note ${i} ${mark}\n` + "lorem ipsum dolor sit amet ".repeat(40) + "\n";
  let count = 0;
  const grow = (more) => {
    const from = count / 200;
    count += more;
    const each = (fn) => {
      for (let d = from; d < count / 200; d++) for (let i = 0; i < 200; i++) fn(join(dir, `d${d}`, `n${i}.md`), i);
    };
    for (let d = from; d < count / 200; d++) mkdirSync(join(dir, `d${d}`));
    each((p, i) => writeFileSync(p, body(i, "a")));
    const added = [];
    for (let d = from; d < count / 200; d++) added.push(`d${d}`);
    git("add", "--", ...added);  // the files rewritten before stay changed
    git("commit", "-q", "-m", `${count} notes`);
    each((p, i) => writeFileSync(p, body(i, "b")));
    return count;
  };
  grow(files);
  return { dir, grow, files: () => count };
}

// How long one git_status of the repository takes, asked from the page.
const statusMs = (app, dir) =>
  app.execAsync(`const [repoPath, done] = arguments; const t = performance.now();
    window.__VELLORA__.invoke("git_status", { repoPath }).then(() => done(performance.now() - t), (e) => done(String(e)));`, dir);

// A fast machine reads the files quickly: the repository grows until one status takes
// long enough that the keys typed meanwhile show whether they wait for it.
async function slowEnough(app, repo, ms = 1200) {
  for (;;) {
    const took = await statusMs(app, repo.dir);
    assert.equal(typeof took, "number", `git_status failed: ${took}`);
    if (took >= ms || repo.files() >= 96000) return took;
    repo.grow(repo.files());
  }
}

// Records every input event of the editor with its time, and the time a command answers.
const RECORD = `
  const ta = document.querySelector("[data-testid=editor-textarea]");
  window.__inputs = [];
  ta.addEventListener("input", () => window.__inputs.push({ t: performance.now(), last: ta.value.slice(-1) }));
  ta.focus();
  ta.setSelectionRange(ta.value.length, ta.value.length);
  return true;`;

test("real key presses reach the editor in order while a slow command works", LIMIT, async () => {
  const dirs = makeDirs();
  const repo = slowRepo(join(dirs.work, "repo"));
  const note = join(repo.dir, "typing.md");
  writeFileSync(note, "start:");
  await withApp({ dirs, args: [note], timeoutMs: 60000 }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=tab-caption]", "typing.md");
    await sleep(1500);  // the page's own start-up calls are answered
    await slowEnough(app, repo);
    await app.exec(RECORD);
    await mainWindow(app);

    await app.exec(`window.__slow = { start: performance.now() };
      window.__VELLORA__.invoke("git_status", { repoPath: arguments[0] })
        .then((s) => { window.__slow.end = performance.now(); window.__slow.files = s.files.length; },
              (e) => { window.__slow.end = performance.now(); window.__slow.error = String(e); });`, repo.dir);
    const typed = "abcdefghij";
    await typeText(app, typed);

    const slow = await waitFor(() => app.exec("return window.__slow.end ? window.__slow : null"), { timeoutMs: 60000, what: "git_status" });
    assert.equal(slow.error, undefined);
    assert.ok(slow.files >= repo.files(), `status listed ${slow.files} of ${repo.files()} files`);
    await waitFor(async () => (await app.exec("return window.__inputs.length")) >= typed.length, { what: "every key" });
    const inputs = await app.exec("return window.__inputs");
    assert.equal(inputs.map((i) => i.last).join(""), typed, "keys in order, none lost");
    assert.equal(await app.exec("return document.querySelector('[data-testid=editor-textarea]').value"), "start:" + typed);
    // The keys were handled while the command was still working, not after it.
    const during = inputs.filter((i) => i.t < slow.end).length;
    assert.ok(slow.end - slow.start > 600, `git_status took ${Math.round(slow.end - slow.start)} ms: not slow enough to show anything`);
    assert.ok(during >= 3, `${during} of ${typed.length} keys were handled before git_status answered after ${Math.round(slow.end - slow.start)} ms`);
  });
});

test("file commands answer in the order they were made; two saves of one file land in order", LIMIT, async () => {
  const dirs = makeDirs();
  const file = join(dirs.work, "twice.md");
  const big = "first version\n".repeat(400000);
  await withApp({ dirs }, async (app) => {
    const r = await app.execAsync(`const [path, big, done] = arguments;
      const inv = window.__VELLORA__.invoke;
      const order = [];
      let parsed;
      const calls = [
        inv("save_file", { path, content: big }).then(() => order.push("save 1")),
        inv("parse_markdown", { content: "# done" }).then((h) => (parsed = h.trim())),
        inv("save_file", { path, content: "second version" }).then(() => order.push("save 2")),
        inv("open_file", { path }).then((t) => order.push("open " + t)),
        inv("no_such_command", {}).catch((e) => order.push("rejected " + e)),
      ];
      Promise.all(calls).then(() => done({ order, parsed }), (e) => done({ order: ["failed " + e] }));`, file, big);
    // The render runs on a lane of its own and answers whenever it is done.
    assert.deepEqual(r.order, ["save 1", "save 2", "open second version", "rejected Command no_such_command not found"]);
    assert.equal(r.parsed, "<h1>done</h1>");
    assert.equal(readFileSync(file, "utf8"), "second version");
  });
});

test("exit waits for the commands already asked for", LIMIT, async () => {
  const dirs = makeDirs();
  const repo = slowRepo(join(dirs.work, "repo"), 6000).dir;
  const file = join(dirs.work, "last.md");
  await withApp({ dirs, timeoutMs: 60000 }, async (app) => {
    // The program may be gone before the driver hears back from the script.
    await app
      .exec(`const [repo, path] = arguments; const inv = window.__VELLORA__.invoke;
        inv("git_status", { repoPath: repo });
        inv("save_file", { path, content: "saved on the way out" });
        inv("plugin:process|exit", { code: 0 });
        return true;`, repo, file)
      .catch(() => null);
    await waitFor(() => {
      try {
        return readFileSync(file, "utf8") === "saved on the way out";
      } catch {
        return false;
      }
    }, { timeoutMs: 30000, what: "the save queued before exit" });
  });
});
