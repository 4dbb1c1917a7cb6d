// Notes whose formulas or diagrams cost seconds to draw, each opened from the command line
// in the real window with a frame heartbeat and real keys: the window goes on answering
// keys while the preview is drawn, a key typed meanwhile lands in the editor at once, and
// what is past the drawing bound shows as its source with the notice.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, waitFor, withApp } from "../lib/app.mjs";
import { typeText } from "../lib/xinput.mjs";
import { HEAVY_NOTES, NOTE_END } from "../lib/heavyNotes.mjs";
import { WATCH_READY, openWatched } from "../lib/openProbe.mjs";
import { caretToEnd, count, texts, withNote } from "./views-helpers.mjs";

// Within this every key is answered (the goal is far less; this proves "does not hang":
// before, these notes held the window for 2 to 35 s). A diagram that is drawn may hold
// it for its own layout, Mermaid's cost.
const ANSWER_MS = 2500;
const LAYOUT_MS = 30000;
const CONTENT = "[data-testid=preview-content]";
// Drawn as this display's user sees it: under automation the program would keep compositing,
// which under a software GL paints through GL emulated on the CPU, on threads beside the
// page's (on two cores that held the first keys past the bound).
const DRAWING = { VELLORA_COMPOSITING: "auto" };

const CASES = {
  "mindmap-100": { drawn: `${CONTENT} .mermaid-rendered svg` },
  "mindmap-300": { notice: ["diagram", "Diagram too large to draw"] },
  "chain-499": { notice: ["diagram", "Diagram too large to draw"] },
  "flowchart-2000": { notice: ["diagram", "Diagram too large to draw"] },
  "inline-2000": { formulas: 2000 },
  // One paragraph past the bound: its first 2,000 typeset, the rest as written after the notice.
  "inline-20000": { formulas: 2000, rest: true },
  "matrix-150": { notice: ["math", "Formula too large to typeset"] },
  "frac-500": { notice: ["math", "Formula too large to typeset"] },
};

for (const note of HEAVY_NOTES) {
  const c = CASES[note.name];
  test(`opening ${note.name} keeps the window answering`, { timeout: 240000 }, async () => {
    const dirs = makeDirs();
    const file = join(dirs.work, `${note.name}.md`);
    writeFileSync(file, note.text);
    await withApp({ dirs, args: [file], ready: WATCH_READY, timeoutMs: 60000, env: DRAWING }, async (app) => {
      const r = await openWatched(app, { end: NOTE_END, complete: note.complete, timeoutMs: 150000 });
      const figures = JSON.stringify({ ...r, gaps: r.gaps.map((g) => Math.round(g.ms)) });
      assert.ok(r.echo < ANSWER_MS, `the typed key's echo: ${figures}`);
      assert.ok(r.worstKey < (c.drawn ? LAYOUT_MS : ANSWER_MS), `the slowest key: ${figures}`);
      const editor = await app.exec(`return document.querySelector("[data-testid=editor-textarea]").value`);
      assert.equal(editor, note.text + "q", "the typed key is in the note");
      if (c.drawn) await waitFor(() => count(app, c.drawn).then((n) => n === 1), { what: "the diagram", timeoutMs: 60000 });
      if (c.notice) {
        const [kind, text] = c.notice;
        await waitFor(() => count(app, `${CONTENT} .${kind}-notice`).then((n) => n === 1), { what: "the notice", timeoutMs: 60000 });
        assert.deepEqual(await texts(app, `${CONTENT} .${kind}-notice`), [text]);
        const source = (await texts(app, `${CONTENT} .${kind}-too-large code`))[0];
        // (Markdown takes a backslash escape first: "\\" reaches the formula as "\".)
        assert.equal(source, kind === "math" ? `$$${note.formulas[0].replaceAll("\\\\", "\\")}$$` : note.part);
      }
      if (c.formulas) await waitFor(() => count(app, `${CONTENT} .katex`).then((n) => n === c.formulas), { what: "every formula", timeoutMs: 90000 });
      if (c.rest) {
        assert.deepEqual(await texts(app, `${CONTENT} .math-notice`), ["Formula too large to typeset"]);
        const shown = (await texts(app, `${CONTENT} p`)).find((t) => t.includes("Formula too large to typeset"));
        assert.ok(shown.endsWith(note.formulas.slice(c.formulas).map((f) => `$${f}$`).join(" ")), "the rest as written");
      }
      // The rest of the note shows whatever its heavy part does.
      assert.ok((await texts(app, `${CONTENT} p`)).some((t) => t.startsWith(NOTE_END)));
      assert.deepEqual(await texts(app, `${CONTENT} h1`), [note.text.split("\n")[0].slice(2)]);
    });
  });
}

// The page's thread is kept free only if the worker really typesets: it is the page's own
// script, under the page's content policy, and answers; nothing is typeset in its stead.
test("a note's formulas are typeset by the page's own worker", { timeout: 120000 }, async () => {
  await withNote("# Worker\n\nText.\n", async (app) => {
    await app.exec(`const Base = window.Worker;
      const seen = (window.__workers = { made: [], violations: [] });
      window.Worker = class extends Base {
        constructor(url, o) {
          super(url, o);
          const w = { url: String(url), answers: 0, errors: 0 };
          seen.made.push(w);
          this.addEventListener("message", () => w.answers++);
          this.addEventListener("error", () => w.errors++);
        }
      };
      document.addEventListener("securitypolicyviolation", (e) => seen.violations.push(e.violatedDirective + " " + e.blockedURI));`);
    await caretToEnd(app);
    await typeText(app, " $x^2$ $y_1$");
    await waitFor(() => count(app, `${CONTENT} .katex`).then((n) => n === 2), { what: "the formulas", timeoutMs: 30000 });
    const seen = await app.exec("return window.__workers");
    assert.deepEqual(seen.violations, []);
    assert.equal(seen.made.length, 1, JSON.stringify(seen));
    const [w] = seen.made;
    assert.match(w.url, /\/formula\.worker-[\w-]+\.js$/);
    const page = await app.exec("return location.protocol + '//' + location.host + '/'");
    assert.ok(w.url.startsWith(page), `${w.url} is the page's own (${page})`);
    assert.ok(w.answers > 0 && w.errors === 0, JSON.stringify(w));
  });
});
