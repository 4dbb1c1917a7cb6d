// Opening a note from the command line with the window watched: a frame heartbeat and a
// key listener set up by the first script the page runs for the driver, real X key
// presses (Shift, which changes nothing) until the preview has settled, and one typed
// character whose echo in the editor is timed. The presses come PROBE_MS apart, more than
// the page's quiet time: work that waits for the user to leave the window alone (the
// preview growing) still gets its turns.
//   openWatched(app, { end, complete, settleMs, timeoutMs })
//     -> { longestGap, longestTaskGap, worstKey, echo, done, keys }
// `complete`: when the note shows finished beyond its end's text (a diagram drawn after
// it): any one [selector, count] of it, that many found in the preview's content.
import { sleep, waitFor } from "./app.mjs";
import { mainWindow } from "./xinput.mjs";

const now = () => performance.timeOrigin + performance.now();
const PROBE_MS = 700;

// The `ready` script for startApp: true once the page can be driven, with the heartbeat on.
export const WATCH_READY = `if (document.readyState !== "complete" || !window.__VELLORA__) return false;
  if (!window.__beat) {
    const clock = () => performance.timeOrigin + performance.now();
    const b = (window.__beat = { since: clock(), last: clock(), gaps: [], keys: [], inputs: [], swaps: [] });
    const tick = () => { const t = clock(); if (t - b.last > 50) b.gaps.push({ at: b.last, ms: t - b.last }); b.last = t; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    // Tasks: how long the thread went without taking a timer, frames aside.
    b.taskGaps = []; b.lastTask = clock();
    setInterval(() => { const t = clock(); if (t - b.lastTask > 50) b.taskGaps.push({ at: b.lastTask, ms: t - b.lastTask }); b.lastTask = t; }, 10);
    window.addEventListener("keydown", (e) => b.keys.push({ key: e.key, handled: clock() }), true);
    window.addEventListener("input", (e) => b.inputs.push({ ch: e.data, at: clock() }), true);
  }
  return true;`;

const PREVIEW_STATE = `const b = window.__beat;
  const d = document.querySelector("[data-testid=preview-frame]")?.contentDocument;
  const c = d?.querySelector("[data-preview-content]");
  if (c && !b.watching) {
    b.watching = true;
    new MutationObserver(() => b.swaps.push(performance.timeOrigin + performance.now())).observe(c, { childList: true, subtree: true, characterData: true });
  }
  const complete = !!c && arguments[0].some(([css, n]) => c.querySelectorAll(css).length >= n);
  return { text: c?.textContent ?? "", complete, last: b.swaps.at(-1) ?? 0, now: performance.timeOrigin + performance.now() };`;

async function press(app, key) {
  const at = now();
  await app.xdotool("key", "--delay", "0", key);
  return at;
}

export async function openWatched(app, { end, complete = [["*", 0]], settleMs = 2000, timeoutMs = 90000, echoKey = "q" } = {}) {
  const id = await mainWindow(app);
  await app.xdotool("windowfocus", "--sync", id).catch(() => app.xdotool("windowfocus", id));
  const started = now();
  // The editor takes the typed key, at the note's end.
  await waitFor(() => app.exec(`const ta = document.querySelector("[data-testid=editor-textarea]"); if (!ta) return false;
    ta.focus(); return document.activeElement === ta;`), { timeoutMs: 30000, what: "the editor" });
  await press(app, "ctrl+End");
  const echoAt = await press(app, echoKey);
  const presses = [];
  let done = 0;
  while (now() - started < timeoutMs) {
    presses.push(await press(app, "shift"));
    await sleep(PROBE_MS);
    const s = await app.exec(PREVIEW_STATE, complete);
    if (s.text.includes(end) && s.complete && s.now - s.last > settleMs) {
      done = s.last || s.now;
      break;
    }
  }
  // The last press may still be on its way when the preview settles: its answer is its
  // real time, however late, not a missing one.
  await waitFor(() => app.exec(`return window.__beat.keys.filter((k) => k.key === "Shift").length >= ${presses.length}`), {
    timeoutMs: 10000,
    what: "every press's keydown",
  }).catch(() => {});
  const b = await app.exec("return window.__beat");
  const shifts = b.keys.filter((k) => k.key === "Shift");
  // Each press's answer: its keydown, the first not taken by an earlier press.
  let j = 0;
  const answers = presses.map((p) => {
    while (j < shifts.length && shifts[j].handled < p - 5) j++;
    return j < shifts.length ? shifts[j++].handled - p : Infinity;
  });
  const echo = b.inputs.find((i) => i.ch === echoKey && i.at >= echoAt - 5);
  const inOpen = b.gaps.filter((g) => g.at + g.ms >= started && g.at <= (done || now()));
  const tasksInOpen = b.taskGaps.filter((g) => g.at + g.ms >= started && g.at <= (done || now()));
  return {
    longestGap: Math.max(0, ...inOpen.map((g) => g.ms)),
    longestTaskGap: Math.max(0, ...tasksInOpen.map((g) => g.ms)),
    taskGaps: tasksInOpen,
    gaps: inOpen,
    worstKey: Math.max(0, ...answers),
    // The presses answered late: when (the clock of `gaps`) and how late.
    slowKeys: answers.map((ms, i) => [presses[i], ms]).filter(([, ms]) => ms > 100),
    echo: echo ? echo.at - echoAt : Infinity,
    done: done ? done - started : Infinity,
    keys: answers.length,
  };
}
