// The knowledge graph of a whole collection in the real window: a seeded collection of
// 13,000 notes beside a 15-note folder (the baseline, same run, same window). For each:
// time from the palette entry to the first drawn frame (the core's graph included), time
// until the layout settles, frames per second while panning with the real pointer for 5 s
// (particles on), and time from the close button's click to the overlay gone. Then the
// explorer on the same collection (a Git repository, so the tree shows its root): expanding a
// folder of 1,000 notes beside a folder of 15, and opening a note from the tree beside opening
// one through the palette's "Open File..." (the dialog answered by the test responder).
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../e2e/lib/app.mjs";
import { appReady, click, clickText, runPaletteEntry, texts, waitText } from "../e2e/tests/views-helpers.mjs";
import { writeCollection } from "./lib/collection.mjs";

const NOTES = Number(process.env.BENCH_NOTES ?? 13000);
const fmt = (x) => (typeof x === "number" ? x.toFixed(1) : String(x)).padStart(9);
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : "n/a");

async function graphFigures(app, root) {
  // The core's part: the same command called from the page.
  const core = await app.execAsync(`const [root, done] = arguments; const s = performance.now();
    window.__VELLORA__.invoke("get_knowledge_graph", { workspaceRoot: root }).then(() => done(performance.now() - s), () => done(-1));`, root);
  // The palette's Enter starts the clock.
  await app.exec(`window.__t0 = 0; performance.clearMarks("vellora-graph-first-frame");
    document.addEventListener("keydown", (e) => { if (e.key === "Enter" && !window.__t0) window.__t0 = performance.now(); }, true);`);
  await runPaletteEntry(app, "Open Knowledge Graph");
  const first = await waitFor(
    () => app.exec(`const m = performance.getEntriesByName("vellora-graph-first-frame")[0]; return m ? m.startTime - window.__t0 : 0;`),
    { timeoutMs: 120000, intervalMs: 20, what: "the first graph frame" },
  );
  const settled = await waitFor(
    () => app.exec(`return document.querySelector("[data-testid=graph-canvas]")?.dataset.layout === "settled" ? performance.now() - window.__t0 : 0;`),
    { timeoutMs: 120000, intervalMs: 100, what: "the layout to settle" },
  );
  // Pan with the real pointer for 5 s, counting the frames the page draws meanwhile.
  await app.exec(`const p = (window.__pan = { frames: 0, start: performance.now(), run: true });
    requestAnimationFrame(function f() { if (!p.run) return; p.frames++; requestAnimationFrame(f); });`);
  await app.xdotool("mousemove", "600", "450", "mousedown", "1");
  const end = Date.now() + 5000;
  let dx = 0;
  while (Date.now() < end) {
    dx = (dx + 7) % 300;
    await app.xdotool("mousemove", String(450 + dx), String(450 + (dx % 60)));
    await sleep(15);
  }
  await app.xdotool("mouseup", "1");
  const fps = await app.exec(`const p = window.__pan; p.run = false; return p.frames / ((performance.now() - p.start) / 1000);`);
  await app.exec(`window.__c0 = 0; document.querySelector("[aria-label='Close graph']").addEventListener("click", () => (window.__c0 = performance.now()), true);`);
  await click(app, "[aria-label='Close graph']");
  const close = await waitFor(
    () => app.exec(`return window.__c0 && !document.querySelector("[data-testid=knowledge-graph]") ? performance.now() - window.__c0 : 0;`),
    { timeoutMs: 60000, intervalMs: 10, what: "the overlay to close" },
  );
  return { core, first, settled, fps, close };
}

// Opens a note at the top of `folder`, so that the graph's root is the whole folder.
async function measure(folder) {
  const note = join(folder, "Index.md");
  writeFileSync(note, "# Index\n\n[[Café 5]] and [[note-idea-1]]\n");
  const dirs = makeDirs();
  try {
    return await withApp({ dirs, args: [note], timeoutMs: 120000 }, async (app) => {
      await appReady(app);
      await waitFor(async () => (await texts(app, "[data-testid=tab-caption]")).length > 0, { what: "the note open", timeoutMs: 60000 });
      await sleep(1500);
      const g = await graphFigures(app, folder);
      return g;
    });
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

// Time from a click on the row `css` reading `text` to the frame after `done` holds in the page.
async function clickToFrame(app, css, text, done) {
  await app.exec(`window.__c0 = 0; window.__c1 = 0;
    document.addEventListener("click", () => { if (!window.__c0) window.__c0 = performance.now(); }, { capture: true, once: true });`);
  await clickText(app, css, text);
  return waitUntil(app, done);
}
// `done`: { files: n } once the tree shows more than n files, { note: name } once that note is
// the active tab with its text in the editor. Polled in the page every frame.
async function waitUntil(app, done) {
  await app.exec(`const [done] = arguments;
    const holds = () => done.files !== undefined
      ? document.querySelectorAll("[data-testid=explorer-file]").length > done.files
      : [...document.querySelectorAll("[data-testid=tab][data-active=true] [data-testid=tab-caption]")].some((e) => e.textContent.trim() === done.note)
        && (document.querySelector("[data-testid=editor-textarea]")?.value.length ?? 0) > 0;
    (function poll() { if (holds()) requestAnimationFrame(() => (window.__c1 = performance.now())); else requestAnimationFrame(poll); })();`, done);
  return waitFor(() => app.exec("return window.__c1 && window.__c0 ? window.__c1 - window.__c0 : 0"), { timeoutMs: 60000, intervalMs: 20, what: JSON.stringify(done) });
}

async function explorerFigures(root) {
  const note = join(root, "Index.md");
  writeFileSync(note, "# Index\n");
  const names = (folder) => readdirSync(join(root, folder)).sort((a, b) => a.localeCompare(b));
  const big = names("area-00");
  const viaPalette = join(root, "area-00", big[40]);
  const dirs = makeDirs();
  try {
    return await withApp({ dirs, args: [note], dialogs: [viaPalette], timeoutMs: 120000 }, async (app) => {
      await appReady(app);
      await waitFor(async () => (await texts(app, "[data-testid=tab-caption]")).includes("Index.md"), { what: "the note open", timeoutMs: 60000 });
      await click(app, "[data-testid=sidebar-tab-explorer]");
      await waitText(app, "[data-testid=explorer-folder]", "area-00");
      const files = () => app.exec("return document.querySelectorAll('[data-testid=explorer-file]').length");
      const small = await clickToFrame(app, "[data-testid=explorer-folder]", "small", { files: await files() });
      await sleep(1000);
      const expand = await clickToFrame(app, "[data-testid=explorer-folder]", "area-00", { files: await files() });
      await sleep(1000);
      const name = big[20];
      const open = await clickToFrame(app, "[data-testid=explorer-file]", name, { note: name });
      await sleep(1000);
      await app.exec(`window.__c0 = 0; window.__c1 = 0;
        document.addEventListener("keydown", (e) => { if (e.key === "Enter" && !window.__c0) window.__c0 = performance.now(); }, true);`);
      await runPaletteEntry(app, "Open File...");
      const palette = await waitUntil(app, { note: big[40] });
      return { small, expand, open, palette };
    });
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

const work = makeDirs();
try {
  const big = join(work.work, "collection");
  const small = join(work.work, "small");
  mkdirSync(big, { recursive: true });
  writeCollection(big, { count: NOTES, seed: 7 });
  writeCollection(small, { count: 15, seed: 7 });
  const links = execFileSync("rg", ["-c", "\\[\\[", "-g", "*.md", big], { encoding: "utf8" }).split("\n").filter(Boolean).length;
  console.log(`collection: ${NOTES} notes (${links} with wikilinks); baseline: 15 notes; load average ${loadavg()[0].toFixed(1)}`);
  const part = process.env.BENCH_PART ?? "all"; // "graph" or "explorer" runs one half
  if (part !== "explorer") {
    const base = await measure(small);
    const ours = await measure(big);
    console.log(`graph: get_knowledge_graph from the page ${fmt(ours.core)} ms   15 notes: ${fmt(base.core)} ms   ratio ${ratio(ours.core, base.core)}`);
    console.log(`graph: palette entry to first frame   ${fmt(ours.first)} ms   15 notes: ${fmt(base.first)} ms   ratio ${ratio(ours.first, base.first)}   goal < 3000 ms`);
    console.log(`graph: palette entry to layout settled ${fmt(ours.settled)} ms   15 notes: ${fmt(base.settled)} ms   ratio ${ratio(ours.settled, base.settled)}`);
    console.log(`graph: frames per second while panning ${fmt(ours.fps)}      15 notes: ${fmt(base.fps)}      ratio ${ratio(ours.fps, base.fps)}   goal >= 15`);
    console.log(`graph: close button to overlay gone    ${fmt(ours.close)} ms   15 notes: ${fmt(base.close)} ms   ratio ${ratio(ours.close, base.close)}   goal < 300 ms`);
  }
  if (part !== "graph") {
    // A committed notes repository, as most collections are kept.
    writeCollection(join(big, "small"), { count: 15, seed: 3, flat: true });
    const git = (...a) => execFileSync("git", ["-c", "user.name=Bench", "-c", "user.email=bench@example.invalid", ...a], { cwd: big, stdio: "ignore" });
    git("init", "-q");
    git("add", "-A");
    git("commit", "-q", "-m", "notes");
    const ex = await explorerFigures(big).catch((e) => (console.error(e), process.exit(1)));
    console.log(`explorer: expand a folder of 1,000 notes ${fmt(ex.expand)} ms   a folder of 15: ${fmt(ex.small)} ms   ratio ${ratio(ex.expand, ex.small)}   goal < 200 ms`);
    console.log(`explorer: open a note from the tree   ${fmt(ex.open)} ms   from the palette: ${fmt(ex.palette)} ms   ratio ${ratio(ex.open, ex.palette)}   goal < 200 ms`);
  }
} finally {
  rmSync(work.root, { recursive: true, force: true, maxRetries: 5 });
}
