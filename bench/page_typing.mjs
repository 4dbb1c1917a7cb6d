// Typing in a large note through the real window. Keys are real X key presses (XTest via
// xdotool), one every 250 ms; a key's figure is the time from its press to the
// end of the next frame whose text area shows its character, split at the page's keydown,
// its input event, the end of the script it started and the frame's start. The baseline
// is a bare text area holding the same text, shown alone in the same window (the App
// invisible), given the same keys in the same run. Four documents (uniform lines, a seeded
// realistic note: front matter, fenced shell code with $VAR, math, tables, lists,
// wikilinks; a short one ending in a 100 KB line), and a small note whose abbreviations
// feed on each other, each under both
// compositing modes. Also: Ctrl+O to the text shown (its
// first screens), to the whole text in the text area, to the window answering a key
// within a frame again after that, to the first preview complete and the longest frame
// until then, and the preview update after the pause; and which text-area settings make
// the bare floor cheaper.
//   node bench/page_typing.mjs [keys per run]
// BENCH_COMPOSITING=auto,on picks the modes, BENCH_DOCS=realistic,longline,generated,chain the documents,
// BENCH_BYTES the realistic note's size (1000000; 6000 and 100000 are everyday notes),
// BENCH_ROUNDS how many times the bare text area and the editor take turns (3),
// BENCH_SWEEP=0 skips the settings sweep, BENCH_LINE_NUMBERS=off hides the line numbers,
// BENCH_PREVIEW=off the preview; to find what a key's time goes to, BENCH_SETTINGS sets
// more of the user's settings ('{"tocVisible":false}') and BENCH_CSS adds a style sheet.
// The two sides take turns, each round once the window is quiet (no preview change for a
// second, frames short again), so a load that comes and goes on the machine, or work the
// page still does after opening, falls on both alike; a key figure's ratio is the median
// of the rounds' own ratios (a spike of load in one round moves the keys' medians, not
// it). The bare text area takes the editor's place and size, over the App made invisible
// (not removed: showing it again would lay all of it out anew), and holds the editor's
// text of that moment. The App is made transparent rather than hidden: visibility is
// inherited, so showing it again restyled every element, and the editor's first key
// after that laid out its whole text anew (100-250 ms at 100 KB, on the editor's side only).
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../e2e/lib/app.mjs";
import { mainWindow } from "../e2e/lib/xinput.mjs";
import { plainDocument, realisticNote } from "./lib/notes.mjs";

const KEYS = Number(process.argv[2] ?? 16);
const BYTES = Number(process.env.BENCH_BYTES ?? 1_000_000);
const ROUNDS = Math.max(1, Number(process.env.BENCH_ROUNDS ?? 3));
const TYPED = "abcdefghijklmnopqrstuvwxyz".slice(0, Math.min(KEYS, 26));
const PAUSE_MS = 250;
const LOST_AFTER_MS = 8000;
const ANSWER_WITHIN_MS = 50;  // at least; else twice the idle window's answer to the probe
const LINE_NUMBERS = process.env.BENCH_LINE_NUMBERS !== "off";
const PREVIEW = process.env.BENCH_PREVIEW !== "off";
// the note's start that "the text shown" waits for: more than a screen holds
const FIRST_SCREENS = 4000;
const now = () => performance.timeOrigin + performance.now();

// In the page: for every input event of the watched text area, the character typed and
// the wall-clock end of the next frame; every keydown with its time; frames.
const PROBE = `
  const [css] = arguments;
  const el = css ? document.querySelector(css) : null;
  const clock = () => performance.timeOrigin + performance.now();
  const afterFrame = (fn) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = fn; c.port2.postMessage(0); });
  const p = (window.__probe = { inputs: [], keydowns: [] });
  // the last probe's listeners go: the editor's text area kept every round's, so each
  // round's keys ran one more set of them than the last
  window.__probeOff?.abort();
  const { signal } = (window.__probeOff = new AbortController());
  if (el) {
    // before the page's own handlers (a capture on the window), after them (on the text
    // area, registered later), after the script they started (the microtasks queued
    // before this one: the render), the frame's start, and the frame drawn
    let began = 0;
    window.addEventListener("input", () => { began = clock(); }, { capture: true, signal });
    el.addEventListener("input", (e) => {
      const at = clock();
      const start = began;
      // the typed character from the event: reading the value would copy the whole text
      const ch = e.data ?? el.value[el.selectionStart - 1];
      let script = 0;
      let frameStart = 0;
      queueMicrotask(() => { script = clock(); });
      requestAnimationFrame(() => { frameStart = clock(); });
      afterFrame(() => p.inputs.push({ ch, began: start, input: at, script, frameStart, frame: clock() }));
    }, { signal });
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
    // where the caret is, as a typist sees it: placing it does not scroll, so the first key
    // scrolled the whole note to its end (and the editor's line numbers down to it)
    el.scrollTop = el.scrollHeight;
  }
  window.addEventListener("keydown", (e) => {
    const at = performance.timeOrigin + e.timeStamp;
    const handled = clock();
    afterFrame(() => p.keydowns.push({ key: e.key, at, handled, frame: clock() }));
  }, { capture: true, signal });
  return true;`;

// One real key press; answers the wall-clock time just before it was sent (the window is
// focused first, outside the measured time). The page may answer it before xdotool has
// exited: a time taken after that missed such keys and counted them lost. Press and
// release go in one xdotool run: two runs on a loaded machine can hold the key past the X
// server's autorepeat delay, which types it again.
async function pressKey(app, key) {
  const id = await mainWindow(app);
  await app.xdotool("windowfocus", "--sync", id).catch(() => app.xdotool("windowfocus", id));
  const at = now();
  await app.xdotool("key", "--delay", "0", key);
  return at;
}

const median = (xs) => {
  if (!xs.length) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Types TYPED into the text area `css` key by key, one press every PAUSE_MS as a typist
// does: each key's press-to-frame time, the parts before the page's keydown and before
// its input event, and the keys lost. (A pause counted from each key's answer made a
// slower side's gaps longer, past the page's own 300 ms timers, so the side measured
// changed what it was measured with; and asking the page every 10 ms whether a key had
// arrived put the bench's own tasks in its way. It asks once per key now, and waits only
// for a key not answered when the next one is due.)
async function typeKeys(app, css, keys = TYPED) {
  await app.exec(PROBE, css);
  await sleep(300);
  await quiet(app);
  const presses = [];
  let t0 = now();
  let missing = 0;
  for (const [i, ch] of [...keys].entries()) {
    const wait = t0 + i * PAUSE_MS - now();
    if (wait > 0) await sleep(wait);
    // a key still unanswered holds the next one back (a backlog would grow with the
    // round's length), and the steady pace starts again from there
    const answered = () => app.exec("return window.__probe.inputs.length >= arguments[0]", i - missing);
    if (i > 0 && !(await answered())) {
      const seen = await waitFor(answered, { timeoutMs: LOST_AFTER_MS, intervalMs: 10, what: "the key" }).catch(() => false);
      if (!seen) missing++;
      t0 = now() - i * PAUSE_MS;
    }
    presses.push(await pressKey(app, ch));
  }
  await waitFor(() => app.exec("return window.__probe.inputs.length >= arguments[0]", keys.length), {
    timeoutMs: LOST_AFTER_MS,
    intervalMs: 50,
    what: "the keys",
  }).catch(() => null);
  await sleep(PAUSE_MS);
  const { inputs, keydowns } = await app.exec("return window.__probe");
  const end = await app.exec("const el = document.querySelector(arguments[0]); return el.value.slice(-arguments[1])", css, keys.length + 8);
  const times = [];
  const toKeydown = [];
  const toInput = [];
  const parts = [];
  let lost = 0;
  keys.split("").forEach((ch, i) => {
    const next = presses[i + 1] ?? Infinity;
    const inp = inputs.find((x) => x.ch === ch && x.input >= presses[i] - 5 && x.input < next + LOST_AFTER_MS);
    if (!inp) {
      lost++;
      const near = inputs.filter((x) => x.input >= presses[i] - 5 && x.input < next + LOST_AFTER_MS).map((x) => x.ch);
      return void console.log(`    lost: "${ch}" (the inputs after its press show ${JSON.stringify(near.join(""))}; the text ends ${JSON.stringify(end)})`);
    }
    times.push(inp.frame - presses[i]);
    toInput.push(inp.input - presses[i]);
    parts.push({ handler: inp.input - inp.began, script: inp.script - inp.input, toFrame: inp.frameStart - Math.max(inp.script, inp.input), frame: inp.frame - inp.frameStart });
    const kd = keydowns.find((k) => k.key === ch && k.handled >= presses[i] - 5);
    if (kd) {
      toKeydown.push(kd.handled - presses[i]);
      parts.at(-1).keydown = inp.began - kd.handled;
    }
  });
  return summary({ times, toKeydown, toInput, parts, lost, lastFrame: inputs.at(-1)?.frame ?? 0 });
}

// Figures over one or more rounds' keys.
function summary({ times, toKeydown, toInput, parts, lost, lastFrame }) {
  const part = (k) => median(parts.map((x) => x[k]).filter(Number.isFinite));
  return {
    times, toKeydown, toInput, parts, lost, lastFrame, median: median(times), worst: Math.max(...times),
    toKeydownMedian: median(toKeydown), toInputMedian: median(toInput),
    handler: part("handler"), keydown: part("keydown"), script: part("script"), toFrame: part("toFrame"), frame: part("frame"),
  };
}

function merge(rounds) {
  return summary({
    times: rounds.flatMap((r) => r.times),
    toKeydown: rounds.flatMap((r) => r.toKeydown),
    toInput: rounds.flatMap((r) => r.toInput),
    parts: rounds.flatMap((r) => r.parts),
    lost: rounds.reduce((s, r) => s + r.lost, 0),
    lastFrame: rounds.at(-1)?.lastFrame ?? 0,
  });
}

// Waits until the window is quiet: the preview (when watched) unchanged for a second and
// three frames in a row drawn within 100 ms each (a loaded machine rarely does better).
async function quiet(app) {
  await waitFor(() => app.execAsync(`const done = arguments[0];
      const swaps = window.__swaps ?? [];
      if (swaps.length && performance.timeOrigin + performance.now() - swaps.at(-1) < 1000) return done(false);
      let n = 0; let last = performance.now();
      const tick = () => { const t = performance.now(); if (t - last > 100) return done(false); last = t;
        if (++n === 3) return done(true); requestAnimationFrame(tick); };
      requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(tick); });`),
    { timeoutMs: 60000, intervalMs: 250, what: "a quiet window" }).catch(() => console.log("    (the window was not quiet within 60 s)"));
}

const BARE_STYLE = "position:fixed;box-sizing:border-box;padding:24px 24px 24px 72px;" +
  "font:16px/25px monospace;white-space:pre-wrap;overflow-wrap:break-word;resize:none;border:0;outline:none";

// The bare text area alone in the window, in the editor's place and size (the whole
// window when there is no editor), with the App invisible; `text` null takes the
// editor's text. `attrs` and `style` try one of its settings.
async function bareTyping(app, text, { attrs = { spellcheck: "false" }, style = "" } = {}) {
  await app.exec(`const [t, attrs, style] = arguments;
    const ed = document.querySelector("[data-testid=editor-textarea]");
    const r = ed?.getBoundingClientRect();
    document.getElementById("root").style.opacity = "0";
    const ta = document.createElement("textarea");
    ta.id = "bench-bare";
    for (const [k, v] of Object.entries(attrs)) ta.setAttribute(k, v);
    ta.style.cssText = style + (r && r.width > 0 ? \`;left:\${r.left}px;top:\${r.top}px;width:\${r.width}px;height:\${r.height}px\` : ";inset:0;width:100vw;height:100vh");
    ta.value = t ?? ed.value;
    document.body.appendChild(ta);
    return true;`, text, attrs, BARE_STYLE + style);
  await sleep(1000);
  await quiet(app);
  const r = await typeKeys(app, "#bench-bare");
  await app.exec(`document.getElementById("bench-bare").remove(); document.getElementById("root").style.opacity = ""; return true;`);
  return r;
}

// Ctrl+O (the dialog answered at once) to: the note's first screens in the editor (a
// long note's text area gets the rest in a second step), the whole text in it, and the
// first probe key answered within a frame after that.
async function openNote(app, text, preview) {
  await app.exec(PROBE, null);
  await app.exec(`const [n, start] = arguments; window.__shown = 0; window.__whole = 0;
    const clock = () => performance.timeOrigin + performance.now();
    const check = () => { const ta = document.querySelector("[data-testid=editor-textarea]");
      if (ta && !window.__shown && ta.value.length >= start.length && ta.value.startsWith(start)) window.__shown = clock();
      if (ta && ta.value.length === n) window.__whole = clock(); else requestAnimationFrame(check); };
    requestAnimationFrame(check); return true;`, text.length, text.slice(0, FIRST_SCREENS));
  // The idle window's answer to the probe key: what "answering within a frame" means here.
  const idle = [];
  for (let i = 0; i < 5; i++) {
    const p = await pressKey(app, "shift");
    await sleep(200);
    const kd = (await app.exec("return window.__probe.keydowns")).find((k) => k.key === "Shift" && k.at >= p - 5);
    if (kd) idle.push(kd.frame - p);
  }
  const within = Math.max(ANSWER_WITHIN_MS, 2 * median(idle));
  if (preview) await watchFrames(app);
  const start = await pressKey(app, "ctrl+o");
  // Probe keys every 100 ms until one is answered within a frame after the text shows.
  const probes = [];
  const end = start + 60000;
  let whole = 0;
  let answered = 0;
  while (now() < end && !answered) {
    probes.push(await pressKey(app, "shift"));
    await sleep(100);
    if (!whole && (whole = await app.exec("return window.__whole")) && preview) await watchPreview(app);
    if (!whole) continue;
    const kds = await app.exec("return window.__probe.keydowns.filter((k) => k.key === 'Shift')");
    for (const p of probes) {
      const kd = kds.find((k) => k.at >= p - 5 && k.at < p + 5000);
      if (kd && kd.frame >= whole && kd.frame - p < within) {
        answered = p;
        break;
      }
    }
  }
  const shown = await app.exec("return window.__shown");
  return { start, shown: shown - start, whole: whole - start, responsive: answered ? answered - start : NaN, idle: median(idle), within };
}

// Every frame longer than 100 ms, until the first preview is done.
async function watchFrames(app) {
  await app.exec(`window.__longFrames = []; window.__watchFrames = true;
    let last = performance.now();
    const tick = () => { const t = performance.now(); if (t - last > 100) window.__longFrames.push({ at: performance.timeOrigin + last, ms: t - last }); last = t; if (window.__watchFrames) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    return true;`);
}

// Every change of the preview's content: MutationObserver on it (inside its frame's
// document, or the shadow root of older builds), once the preview is there.
async function watchPreview(app) {
  await waitFor(() => app.exec(`window.__swaps = [];
    const target = document.querySelector("[data-testid=preview-frame]")?.contentDocument?.querySelector("[data-preview-content]")
      ?? document.querySelector("[data-testid=preview-host]")?.shadowRoot;
    if (!target) return false;
    new MutationObserver(() => window.__swaps.push(performance.timeOrigin + performance.now()))
      .observe(target, { childList: true, subtree: true, characterData: true, attributes: true });
    return true;`), { timeoutMs: 30000, intervalMs: 20, what: "the preview" });
}

// Waits until the preview shows the note's last paragraph and has not changed for 3 s:
// the time of its last change, and the longest frame since the watch began.
async function previewSettled(app) {
  await waitFor(() => app.exec(`const s = window.__swaps;
    const end = (document.querySelector("[data-testid=preview-frame]")?.contentDocument ?? document.querySelector("[data-testid=preview-host]")?.shadowRoot)
      ?.querySelector("[data-preview-content]")?.lastElementChild;
    return s.length > 0 && (end?.textContent ?? "").includes(arguments[0]) && performance.timeOrigin + performance.now() - s.at(-1) > 3000`, END), {
    timeoutMs: 180000,
    intervalMs: 250,
    what: "the first preview",
  }).catch(() => null);
  return app.exec("window.__watchFrames = false; return { done: window.__swaps.at(-1), longest: Math.max(0, ...window.__longFrames.map((f) => f.ms)) }");
}

const fmt = (x) => (Number.isFinite(x) ? x.toFixed(0) : "n/a").padStart(7);
const ratio = (a, b) => (b > 0 && Number.isFinite(a) ? (a / b).toFixed(2) : "n/a").padStart(5);
const row = (name, ours, base, baseName, goal = "", r = ratio(ours, base)) =>
  console.log(`  ${name.padEnd(34)} ${fmt(ours)} ms   ${baseName.padEnd(18)} ${fmt(base)} ms   ratio ${r}   ${goal}`);
// The median over rounds of each round's ratio of `key`.
const roundsRatio = (ours, bare, key) => median(ours.map((r, i) => r[key] / bare[i][key])).toFixed(2).padStart(5);

async function runOne(docName, text, mode) {
  const dirs = makeDirs();
  const file = join(dirs.work, `${docName}.md`);
  writeFileSync(file, text);
  const renderLog = join(dirs.root, "render.log");
  mkdirSync(join(dirs.config, "app.vellora"), { recursive: true });
  writeFileSync(join(dirs.config, "app.vellora", "settings.json"), JSON.stringify({ showLineNumbers: LINE_NUMBERS, previewVisible: PREVIEW, ...JSON.parse(process.env.BENCH_SETTINGS ?? "{}") }));
  try {
    return await runIn(dirs, docName, text, mode, file, renderLog);
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

async function runIn(dirs, docName, text, mode, file, renderLog) {
  await withApp({ dirs, dialogs: [[file]], timeoutMs: 120000, env: { VELLORA_COMPOSITING: mode, VELLORA_TEST_RENDER_LOG: renderLog } }, async (app) => {
    await waitFor(() => app.exec("return !!document.querySelector('[data-testid=app]')"), { timeoutMs: 60000, what: "the App" });
    if (process.env.BENCH_CSS) await app.exec("const s = document.createElement('style'); s.textContent = arguments[0]; document.head.appendChild(s); return 1", process.env.BENCH_CSS);
    await sleep(2000);
    const open = await openNote(app, text, PREVIEW);
    // The opening's figures end with the first preview complete; the bare text area comes
    // after it (hiding the App and showing it again lays all of it out anew, once).
    const settled = PREVIEW ? await previewSettled(app) : { done: NaN, longest: NaN };
    // The two take turns, each round once the window is quiet.
    const bareRounds = [];
    const ourRounds = [];
    for (let r = 0; r < ROUNDS; r++) {
      bareRounds.push(await bareTyping(app, null));
      await sleep(500);
      await quiet(app);
      ourRounds.push(await typeKeys(app, "[data-testid=editor-textarea]"));
      if (r + 1 < ROUNDS) await sleep(1000);
    }
    const bare = merge(bareRounds);
    const ours = merge(ourRounds);
    if (PREVIEW) await waitFor(() => app.exec("return window.__swaps.some((t) => t > arguments[0])", ours.lastFrame), { timeoutMs: 60000, what: "the preview update" }).catch(() => null);
    await sleep(1000);
    const swap = await app.exec("return Math.max(0, ...(window.__swaps ?? []).filter((t) => t > arguments[0]))", ours.lastFrame);
    const preview = swap ? swap - ours.lastFrame : NaN;
    const parse = await app.execAsync(`const [t, done] = arguments; const s = performance.now();
      window.__VELLORA__.invoke("parse_markdown", { content: t }).then(() => done(performance.now() - s));`, text);

    const chosen = existsSync(renderLog) ? JSON.parse(readFileSync(renderLog, "utf8").split("\n")[0]) : {};
    console.log(`${docName} (${(text.length / 1e6).toFixed(2)} MB, ${text.split("\n").length} lines), compositing ${mode} ` +
      `(in effect: ${chosen.compositing ? "on" : "off"}, GL renderer "${chosen.renderer ?? "?"}"), line numbers ${LINE_NUMBERS ? "on" : "off"}, preview ${PREVIEW ? "on" : "off"}, load average ${loadavg()[0].toFixed(1)}`);
    row("key press to frame, median", ours.median, bare.median, "bare text area", "goal < 1.3x", roundsRatio(ourRounds, bareRounds, "median"));
    row("key press to frame, worst", ours.worst, bare.worst, "bare text area", "goal < 1.3x", roundsRatio(ourRounds, bareRounds, "worst"));
    row("  of it: press to keydown", ours.toKeydownMedian, bare.toKeydownMedian, "bare text area");
    row("  of it: press to input event", ours.toInputMedian, bare.toInputMedian, "bare text area");
    row("  its keydown to its input event", ours.keydown, bare.keydown, "bare text area");
    row("  the input's handlers", ours.handler, bare.handler, "bare text area");
    row("  the script after them", ours.script, bare.script, "bare text area");
    row("  then to the frame's start", ours.toFrame, bare.toFrame, "bare text area");
    row("  the frame to drawn", ours.frame, bare.frame, "bare text area");
    console.log(`  medians by round (editor / bare)   ${ourRounds.map((r, i) => `${r.median.toFixed(0)} / ${bareRounds[i].median.toFixed(0)}`).join(", ")}`);
    console.log(`  worst by round (editor / bare)     ${ourRounds.map((r, i) => `${r.worst.toFixed(0)} / ${bareRounds[i].worst.toFixed(0)}`).join(", ")}`);
    console.log(`  keys lost                          ${String(ours.lost).padStart(7)}      bare text area     ${String(bare.lost).padStart(7)}               goal 0`);
    row("Ctrl+O to the text shown", open.shown, 1000, "goal", "its first screens");
    row("Ctrl+O to the whole text in", open.whole, NaN, "", "");
    row(`Ctrl+O to a key answered < ${open.within.toFixed(0)} ms`, open.responsive, 2000, "goal", `idle window answers in ${open.idle.toFixed(0)} ms`);
    row("preview update after the last key", preview, parse + 150, "parse + 150 ms", "goal < 300 ms after the pause");
    row("Ctrl+O to the preview complete", settled.done - open.start, NaN, "", "");
    row("  longest frame meanwhile", settled.longest, 2000, "goal: responsive", "");
    return { mode, docName, ours, bare, open, preview };
  });
}

// The text area's own settings, each on the bare floor with the realistic note.
async function settingsSweep(text, mode) {
  const dirs = makeDirs();
  const variants = [
    ["spell checking on", { attrs: { spellcheck: "true" } }],
    ["spell checking off", { attrs: { spellcheck: "false" } }],
    ["off + autocomplete/correct off", { attrs: { spellcheck: "false", autocomplete: "off", autocorrect: "off", autocapitalize: "off" } }],
    ["off + contain: strict", { attrs: { spellcheck: "false" }, style: "contain:strict" }],
    ["off + no wrapping", { attrs: { spellcheck: "false", wrap: "off" }, style: "white-space:pre;overflow-wrap:normal" }],
  ];
  try {
    await withApp({ dirs, timeoutMs: 120000, env: { VELLORA_COMPOSITING: mode } }, async (app) => {
      await waitFor(() => app.exec("return !!document.querySelector('[data-testid=app]')"), { timeoutMs: 60000, what: "the App" });
      console.log(`bare text area settings, realistic note, compositing ${mode}`);
      let first = null;
      for (const [name, v] of variants) {
        const r = await bareTyping(app, text, v);
        first ??= r.median;
        row(name, r.median, first, "spell checking on");
      }
    });
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

console.log(`typing benchmark: ${TYPED.length} keys a round, ${ROUNDS} rounds a side, a key every ${PAUSE_MS} ms; load average ${loadavg()[0].toFixed(1)}`);
// The last paragraph of each note: the preview is complete once it shows it.
const END = "The end of the note.";
// 4 KB whose abbreviations feed on each other: six definitions, each title sixteen
// words of the next, over 2,000 words. The core's growth allowance keeps it small.
const chain = "abcdef".split("").map((c) => `*[${c}]:` + ` ${String.fromCharCode(c.charCodeAt(0) + 1)}`.repeat(16)).join("\n");
// A short note ending in one 100 KB paragraph on a single line (the keys go at its end).
const words = "the gutter copy wraps each line as the text area does so a long one costs".split(" ");
const longLine = Array.from({ length: 20000 }, (_, i) => words[(i * 7) % words.length]).join(" ");
const docs = [
  ["realistic", realisticNote(BYTES, 20) + `\n\n${END}\n`],
  ["longline", realisticNote(6000, 20) + `\n\n${END}\n\n${longLine}`],
  ["generated", plainDocument(20000) + `\n${END}\n`],
  ["chain", `${chain}\n${"a ".repeat(2000)}\n\n${END}\n`],
].filter(([name]) => (process.env.BENCH_DOCS ?? name).split(",").includes(name));
const modes = (process.env.BENCH_COMPOSITING ?? "auto,on").split(",");
for (const mode of modes) for (const [name, text] of docs) await runOne(name, text, mode);
if (process.env.BENCH_SWEEP !== "0") await settingsSweep(realisticNote(BYTES, 20), modes[0]);
