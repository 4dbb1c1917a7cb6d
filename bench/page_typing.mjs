// Typing in a large document through the real window: a generated 1 MB document of
// 20,000 lines is opened, 200 characters are typed, and the preview update after the
// pause is timed. Each figure stands beside a bare text area in the same window, with
// the same text and the same keystrokes (the baseline), measured in the same run.
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../e2e/lib/app.mjs";
import { typeText } from "../e2e/tests/views-helpers.mjs";

const LINES = 20000;
const lines = [];
for (let i = 0; i < LINES; i++) {
  if (i % 40 === 0) lines.push(`## Section ${i / 40}`);
  else lines.push(`Line ${String(i).padStart(5, "0")} of the generated document, with words to wrap and count.`);
}
const text = lines.join("\n") + "\n";
const TYPED = "the quick brown fox jumps over the lazy dog ".repeat(5).slice(0, 200);

// In-page probe: for each input event on `el`, the time from the event to the next
// frame; and the longest gap between frames while typing.
const PROBE = `
  const [css] = arguments;
  const el = document.querySelector(css);
  const p = (window.__probe = { times: [], gaps: [], last: 0, lastInput: 0, running: true });
  el.addEventListener("input", (e) => {
    const start = e.timeStamp;
    p.lastInput = performance.now();
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => p.times.push(performance.now() - start);
      ch.port2.postMessage(0);
    });
  });
  const frame = (t) => {
    if (p.last) p.gaps.push(t - p.last);
    p.last = t;
    if (p.running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  el.focus();
  el.setSelectionRange(el.value.length, el.value.length);
  return true;`;

async function typeAndMeasure(app, css) {
  await app.exec(PROBE, css);
  await typeText(app, TYPED);
  await waitFor(() => app.exec("return window.__probe.times.length >= arguments[0]", TYPED.length), { timeoutMs: 120000, what: "all keystrokes" });
  const r = await app.exec(`const p = window.__probe; p.running = false;
    const t = p.times; return { avg: t.reduce((a, b) => a + b, 0) / t.length, max: Math.max(...t), gap: Math.max(...p.gaps), lastInput: p.lastInput };`);
  return r;
}

const fmt = (x) => x.toFixed(1).padStart(8);
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : "n/a");

const dirs = makeDirs();
const file = join(dirs.work, "large.md");
writeFileSync(file, text);
console.log(`document: ${LINES} lines, ${(text.length / 1e6).toFixed(2)} MB; load average ${loadavg()[0].toFixed(1)}`);

await withApp({ dirs, args: [file], timeoutMs: 60000 }, async (app) => {
  const editable = await waitFor(
    () => app.exec("const ta = document.querySelector('[data-testid=editor-textarea]'); return ta && ta.value.length === arguments[0] ? performance.now() : 0", text.length),
    { timeoutMs: 60000, intervalMs: 20, what: "the editor" },
  );
  // Baseline: a bare text area given the same text in the same window.
  const bareOpen = await app.exec(`const [t] = arguments;
    const ta = document.createElement("textarea");
    ta.id = "bare"; ta.style.cssText = "position:fixed;left:300px;top:80px;width:600px;height:600px;z-index:1000;white-space:pre-wrap;font:16px monospace";
    document.body.appendChild(ta);
    const s = performance.now(); ta.value = t; void ta.scrollHeight; return performance.now() - s;`, text);
  await sleep(2000);
  const bare = await typeAndMeasure(app, "#bare");
  await app.exec("document.getElementById('bare').remove()");
  await sleep(3000);

  await app.exec("const ta = document.querySelector('[data-testid=editor-textarea]'); ta.focus(); ta.setSelectionRange(ta.value.length, ta.value.length);");
  await app.exec(`window.__swaps = []; new MutationObserver(() => window.__swaps.push(performance.now()))
    .observe(document.querySelector('[data-testid=preview-content]'), { childList: true, subtree: true });`);
  const ours = await typeAndMeasure(app, "[data-testid=editor-textarea]");
  await waitFor(() => app.exec("return window.__swaps.some((t) => t > arguments[0] + 150)", ours.lastInput), { timeoutMs: 60000, what: "the preview update" });
  await sleep(500);
  const swap = await app.exec("return Math.max(...window.__swaps.filter((t) => t > arguments[0]))", ours.lastInput);
  const preview = swap - (ours.lastInput + 150);
  // Baseline of the preview: the core's own rendering of the same text, called from the page.
  const parse = await app.execAsync(`const [t, done] = arguments; const s = performance.now();
    window.__VELLORA__.invoke("parse_markdown", { content: t }).then(() => done(performance.now() - s));`, text + TYPED);

  console.log(`time to editable (page loaded, text in the editor)  ${fmt(editable)} ms   bare text area set: ${fmt(bareOpen)} ms   ratio ${ratio(editable, bareOpen)}`);
  console.log(`keystroke to next frame, average                   ${fmt(ours.avg)} ms   bare text area: ${fmt(bare.avg)} ms   ratio ${ratio(ours.avg, bare.avg)}   goal < 16 ms`);
  console.log(`keystroke to next frame, worst                     ${fmt(ours.max)} ms   bare text area: ${fmt(bare.max)} ms   ratio ${ratio(ours.max, bare.max)}`);
  console.log(`longest frame gap while typing                     ${fmt(ours.gap)} ms   bare text area: ${fmt(bare.gap)} ms   ratio ${ratio(ours.gap, bare.gap)}   goal < 200 ms`);
  console.log(`preview update after the pause                     ${fmt(preview)} ms   parse_markdown alone: ${fmt(parse)} ms   ratio ${ratio(preview, parse)}   goal < 150 ms`);
});
