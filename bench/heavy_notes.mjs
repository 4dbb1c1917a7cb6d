// Opening notes whose formulas or diagrams are costly to draw, through the real window,
// the note named on the command line: the longest frame gap of the open, the longest time
// the page's thread took no timer (its own work, apart from drawing the frames), the slowest
// answer to a key pressed every 700 ms meanwhile, a typed key's echo in the editor, the time
// to the preview settled, and the web process's peak memory. Beside them, in the same run,
// the floor: Mermaid alone in a bare page drawing the same diagram, KaTeX alone typesetting
// the same formulas (and with their layout), each in a bare page of the same engine
// (startup_floor --page); and there a bare text area given the note's text (what the
// editor's part of the open costs at least).
//   node bench/heavy_notes.mjs [notes, comma-separated]
// BENCH_BEFORE=path/to/an/older/vellora also opens each note with that program, turn
// about with this build's.
// BENCH_WARM=1 measures each open in a profile that opened the note once before (a fresh
// profile compiles the renderer's shaders anew, which draws frames late).
// BENCH_MOMENTS=1 (or moments in ms, "0,100,200") also presses one Shift at each moment after
// the page is ready, one open a moment, the programs in turn: the slowest answer and when it
// was pressed. The probe's own presses begin once the editor takes keys, so work done before
// that is never under them; these fall anywhere in the open.
// Both sides draw the way Vellora's policy chooses for this display, as its user sees it
// (under automation the program would otherwise keep compositing); VELLORA_COMPOSITING=on
// or off picks a mode for both.
import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { loadavg } from "node:os";
import { BINARY, ROOT, makeDirs, sleep, startDisplay, waitFor, withApp } from "../e2e/lib/app.mjs";
import { mainWindow } from "../e2e/lib/xinput.mjs";
import { HEAVY_NOTES, NOTE_END } from "../e2e/lib/heavyNotes.mjs";
import { WATCH_READY, openWatched } from "../e2e/lib/openProbe.mjs";

const only = process.argv[2]?.split(",");
const notes = HEAVY_NOTES.filter((n) => !only || only.includes(n.name));
const programs = [["this build", BINARY], ...(process.env.BENCH_BEFORE ? [["before", process.env.BENCH_BEFORE]] : [])];
const MERMAID = readFileSync(join(ROOT, "ui/node_modules/mermaid/dist/mermaid.min.js"), "utf8");
const KATEX = readFileSync(join(ROOT, "ui/node_modules/katex/dist/katex.min.js"), "utf8");
const DRAWING = process.env.VELLORA_COMPOSITING || "auto";

// A fresh profile holding the note, and the program opening it there from the command line.
function profileWith(note) {
  const dirs = makeDirs();
  const file = join(dirs.work, `${note.name}.md`);
  writeFileSync(file, note.text);
  return { dirs, file };
}
const openIn = (binary, { dirs, file }, fn) =>
  withApp({ dirs, binary, args: [file], ready: WATCH_READY, timeoutMs: 60000, env: { VELLORA_COMPOSITING: DRAWING } }, fn);

async function open(binary, note) {
  const profile = profileWith(note);
  const watched = () =>
    openIn(binary, profile, async (app) => {
      const r = await openWatched(app, { end: NOTE_END, complete: note.complete, timeoutMs: 120000 });
      return { ...r, webPeakMiB: webPeak(app.driver.pid) };
    });
  // A profile that has opened the note once: its caches (the renderer's compiled shaders
  // among them) as a returning user's are.
  if (process.env.BENCH_WARM) await watched();
  return watched();
}

const MOMENTS = !process.env.BENCH_MOMENTS ? [] : process.env.BENCH_MOMENTS === "1" ? [0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 800] : process.env.BENCH_MOMENTS.split(",").map(Number);

// One Shift pressed `ms` after the page is ready in a fresh open of `note`: its answer.
function pressAt(binary, note, ms) {
  return openIn(binary, profileWith(note), async (app) => {
    await app.xdotool("windowfocus", "--sync", await mainWindow(app)).catch(() => {});
    await sleep(ms);
    const at = performance.timeOrigin + performance.now();
    await app.xdotool("key", "--delay", "0", "shift");
    await waitFor(() => app.exec("return window.__beat.keys.length > 0"), { timeoutMs: 30000, what: "the key" });
    return (await app.exec("return window.__beat.keys[0].handled")) - at;
  });
}

// The peak resident memory of the program's largest web process (MiB): those in the
// driver's process group.
function webPeak(group) {
  let peak = 0;
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) !== group || !stat.includes("(WebKitWebProces")) continue;
      const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (hwm) peak = Math.max(peak, Number(hwm[1]) / 1024);
    } catch {
      /* gone meanwhile */
    }
  }
  return peak;
}

// The floor: the library alone in a bare page of the same engine, drawing
// the note's diagram, or typesetting its formulas and laying them out with KaTeX's style.
// Then a bare text area of the editor's size and font given the note's text: its layout
// and the frame that shows it, the least the editor's open can cost. (The editor's text
// area in the program's window here: 471 px wide, padded 24 px, 16 px type on 25 px lines.)
const RUN_FLOOR = `const textAreaAlone = () => new Promise((done) => {
  const ta = document.createElement("textarea");
  ta.style.cssText = "position:fixed;left:0;top:0;width:471px;height:700px;box-sizing:border-box;padding:24px;font:16px/25px 'JetBrains Mono','Fira Code','DejaVu Sans Mono','Liberation Mono',monospace;white-space:pre-wrap";
  document.body.replaceChildren(ta);
  void ta.offsetHeight;
  requestAnimationFrame(() => setTimeout(() => {
    const t0 = performance.now();
    ta.value = job.text;
    void ta.scrollHeight;
    requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
  }, 0));
});
window.addEventListener("load", async () => {
  const t0 = performance.now();
  let out;
  if (job.kind === "diagram") {
    mermaid.initialize({ startOnLoad: false, theme: "dark", securityLevel: "strict", suppressErrorRendering: true });
    try { const r = await mermaid.render("floor", job.part); out = { ms: performance.now() - t0, ok: r.svg.length > 0 }; }
    catch (e) { out = { ms: performance.now() - t0, ok: false, error: String(e) }; }
  } else {
    const html = job.formulas.map((x) => katex.renderToString(x, { displayMode: job.display, throwOnError: false })).join(" ");
    const t1 = performance.now();
    document.body.innerHTML = html;
    void document.body.offsetHeight;
    out = { ms: t1 - t0, laidOut: performance.now() - t0, ok: true };
  }
  out.textArea = await textAreaAlone();
  window.webkit.messageHandlers.floor.postMessage(out);
});`;

function compositingHere(display) {
  const dirs = makeDirs();
  try {
    const env = { ...process.env, DISPLAY: display, HOME: dirs.home, XDG_RUNTIME_DIR: dirs.runtime, GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1", VELLORA_COMPOSITING: DRAWING };
    return execFileSync(join(ROOT, "build/bench/startup_floor"), ["--compositing"], { env, encoding: "utf8" }).trim().split(" ")[0];
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

async function floors() {
  const out = new Map();
  const dirs = makeDirs();
  const x = await startDisplay(join(dirs.root, "xvfb.log"));
  try {
    const mode = compositingHere(x.display);
    console.log(`both sides drawn with compositing ${mode}`);
    const kdist = join(ROOT, "ui/node_modules/katex/dist");
    cpSync(join(kdist, "fonts"), join(dirs.work, "fonts"), { recursive: true });
    copyFileSync(join(kdist, "katex.min.css"), join(dirs.work, "katex.min.css"));
    writeFileSync(join(dirs.work, "run.js"), RUN_FLOOR);
    for (const n of notes) {
      const diagram = n.kind === "diagram";
      writeFileSync(join(dirs.work, "lib.js"), diagram ? MERMAID : KATEX);
      writeFileSync(join(dirs.work, "job.js"), `const job = ${JSON.stringify({ kind: n.kind, part: n.part, formulas: n.formulas, display: n.display, text: n.text })};`);
      writeFileSync(join(dirs.work, "floor.html"), `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="katex.min.css"></head><body><script src="lib.js"></script><script src="job.js"></script><script src="run.js"></script></body></html>`);
      const result = join(dirs.work, "result.json");
      rmSync(result, { force: true });
      const env = { ...process.env, DISPLAY: x.display, HOME: dirs.home, XDG_RUNTIME_DIR: dirs.runtime, XDG_CACHE_HOME: dirs.cache, XDG_DATA_HOME: dirs.data, GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1" };
      execFileSync(join(ROOT, "build/bench/startup_floor"), ["--page", `file://${join(dirs.work, "floor.html")}`, result, mode], { env, timeout: 180000, stdio: "ignore" });
      out.set(n.name, JSON.parse(readFileSync(result, "utf8")));
    }
  } finally {
    await x.stop();
    rmSync(dirs.root, { recursive: true, force: true });
  }
  return out;
}

const f = (x) => (Number.isFinite(x) ? x.toFixed(0) : "never").padStart(7);
console.log(`heavy notes: load average ${loadavg()[0].toFixed(1)}; figures in ms${process.env.BENCH_WARM ? "; warm profiles" : ""}`);
const floor = await floors();
for (const n of notes) {
  const fl = floor.get(n.name);
  const floorText = n.kind === "diagram" ? `Mermaid alone ${f(fl.ms)}${fl.ok ? "" : " (" + fl.error + ")"}` : `KaTeX alone ${f(fl.ms)}, laid out ${f(fl.laidOut)}`;
  console.log(`${n.name} (${n.text.length} bytes); floor: ${floorText}; a bare text area given the text ${f(fl.textArea)}`);
  for (const [name, bin] of programs) {
    const r = await open(bin, n).catch((e) => ({ error: e }));
    if (r.error) {
      console.log(`  ${name.padEnd(10)} failed: ${String(r.error.message).split("\n")[0]}`);
      continue;
    }
    const ratio = n.kind === "diagram" && fl.ms > 0 ? `   longest gap / floor ${(r.longestGap / fl.ms).toFixed(2)}` : "";
    console.log(`  ${name.padEnd(10)} longest frame gap ${f(r.longestGap)}   longest task gap ${f(r.longestTaskGap)}   slowest key ${f(r.worstKey)}   echo ${f(r.echo)}   preview settled ${f(r.done)}   web process peak ${f(r.webPeakMiB)} MiB${ratio}`);
  }
  if (!MOMENTS.length) continue;
  const answers = new Map(programs.map(([name]) => [name, []]));
  for (const ms of MOMENTS) for (const [name, bin] of programs) answers.get(name).push(await pressAt(bin, n, ms).catch(() => Infinity));
  for (const [name, list] of answers) {
    const worst = Math.max(...list);
    console.log(`  ${name.padEnd(10)} a key at any moment: slowest ${f(worst)} (pressed at ${MOMENTS[list.indexOf(worst)]} ms), median ${f([...list].sort((a, b) => a - b)[list.length >> 1])}`);
  }
}
