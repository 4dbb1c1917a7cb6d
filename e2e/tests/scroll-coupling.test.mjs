// Editor and preview scroll together: real wheel notches over one side move the other,
// and the side being scrolled never moves back, however slow the frames are.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, waitFor } from "../lib/app.mjs";
import { click } from "../lib/xinput.mjs";
import { LIMIT, PREVIEW_SCROLLER, withNote } from "./views-helpers.mjs";

const EDITOR = "[data-testid=editor-textarea]";
const PREVIEW = "[data-testid=preview]";
// The scroller of each side, by the selector the pointer aims at: the preview scrolls
// inside its frame.
const SCROLLER = `const scroller = (css) => css === "${PREVIEW}" ? ${PREVIEW_SCROLLER} : document.querySelector(css);`;

// Long enough to scroll far; formulas and a table make the preview's frames heavy.
const note = (n) =>
  Array.from({ length: n }, (_, i) =>
    `## Part ${i}\n\nA paragraph about $x_${i}^2 + y^2$ and [[Note ${i}]], long enough to wrap at least once in the editor.\n\n` +
    (i % 5 === 0 ? `$$\\sum_{k=0}^{${i}} k^2$$\n\n| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n` : ""),
  ).join("");

// Every scroll position each side takes, in order.
const WATCH = `${SCROLLER} const [ed, pv] = arguments; window.__tops = { editor: [], preview: [] };
  const e = scroller(ed), p = scroller(pv);
  e.addEventListener("scroll", () => window.__tops.editor.push(e.scrollTop));
  p.ownerDocument.addEventListener("scroll", () => window.__tops.preview.push(p.scrollTop));
  return true;`;
const tops = (app) => app.exec("const t = window.__tops; window.__tops = { editor: [], preview: [] }; return t;");
const ratio = (app, css) => app.exec(`${SCROLLER} const s = scroller(arguments[0]); return s.scrollTop / (s.scrollHeight - s.clientHeight)`, css);

// Waits until neither side has moved for a while.
async function settled(app) {
  let last = "";
  await waitFor(async () => {
    const now = JSON.stringify(await app.exec(`${SCROLLER} return [arguments[0], arguments[1]].map((c) => scroller(c).scrollTop)`, EDITOR, PREVIEW));
    const same = now === last;
    last = now;
    if (!same) await sleep(400);
    return same;
  }, { what: "both sides at rest", timeoutMs: 30000 });
}

const rising = (xs) => xs.every((x, i) => i === 0 || x >= xs[i - 1]);

test("wheel notches over either side move both together and never drag the scrolled side back", LIMIT, async () => {
  await withNote(note(300), async (app) => {
    await waitFor(() => app.exec("return document.querySelector(arguments[0])?.value.length > 0", EDITOR), { what: "the note" });
    await waitFor(() => app.exec(`return ${PREVIEW_SCROLLER}.textContent.includes("Part 299")`), {
      what: "the whole preview",
      timeoutMs: 60000,
    });
    await settled(app);
    await app.exec(WATCH, EDITOR, PREVIEW);

    for (const [side, css] of [["editor", EDITOR], ["preview", PREVIEW]]) {
      // (each notch at another point: the pointer must move for the click to be sent)
      for (let i = 0; i < 8; i++) await click(app, css, { button: 5, dy: 20 + 10 * i });
      await settled(app);
      const seen = await tops(app);
      assert.ok(seen[side].length > 0 && seen[side].at(-1) > 0, `the ${side} scrolled: ${JSON.stringify(seen)}`);
      assert.ok(rising(seen[side]), `the ${side} never moved back: ${JSON.stringify(seen[side])}`);
      const other = side === "editor" ? PREVIEW : EDITOR;
      const [a, b] = [await ratio(app, css), await ratio(app, other)];
      assert.ok(Math.abs(a - b) < 0.02, `both at one proportion: ${side} ${a}, other ${b}`);
    }
  }, { name: "long.md", settings: { previewVisible: true }, env: { VELLORA_COMPOSITING: "auto" } });
});
