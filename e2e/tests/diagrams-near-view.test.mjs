// Diagrams of a long note are drawn near the view first: those on screen at the open, the
// rest as scrolling brings them near; one drawn above the view leaves what is in view
// where it was. An edit to a shown diagram never shows it undrawn.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, waitFor } from "../lib/app.mjs";
import { click, keys, typeText } from "../lib/xinput.mjs";
import { LIMIT, PREVIEW_SCROLLER, withNote } from "./views-helpers.mjs";

const EDITOR = "[data-testid=editor-textarea]";

const DIAGRAMS = 6;
// Between two diagrams: several screens of text.
const filler = (k) => Array.from({ length: 90 }, (_, i) => `Filler ${k}.${i}: a plain paragraph between two diagrams.`).join("\n\n");
const NOTE = [
  "# Diagrams far apart",
  ...Array.from({ length: DIAGRAMS }, (_, k) =>
    [k ? filler(k) : "", `Before diagram ${k}.`, "```mermaid", `graph TD; A${k}[Start ${k}]-->B${k}[End ${k}]`, "```", `After diagram ${k}.`].join("\n\n"),
  ),
  "The end of the note.",
].join("\n\n");

// Each diagram's state, in document order: "drawn", "pending" or something else.
const states = (app) =>
  app.exec(`const c = ${PREVIEW_SCROLLER}.querySelector("[data-testid=preview-content]");
    return [...c.querySelectorAll(".mermaid-rendered, .mermaid-pending, .mermaid-failed, .diagram-too-large")]
      .map((e) => e.classList.contains("mermaid-rendered") ? (e.querySelector("svg") ? "drawn" : "empty") : e.className);`);
// The top of the paragraph that follows diagram k, in the preview's view.
const afterTop = (app, k) =>
  app.exec(`const c = ${PREVIEW_SCROLLER}.querySelector("[data-testid=preview-content]");
    return [...c.querySelectorAll("p")].find((p) => p.textContent === arguments[0]).getBoundingClientRect().top;`, `After diagram ${k}.`);

test("a long note's diagrams are drawn as they come near the view, and one drawn above it moves nothing in view", LIMIT, async () => {
  await withNote(NOTE, async (app) => {
    await waitFor(async () => (await states(app))[0] === "drawn", { what: "the first diagram", timeoutMs: 30000 });
    await waitFor(() => app.exec(`return ${PREVIEW_SCROLLER}.textContent.includes("The end of the note.")`), { what: "the whole note", timeoutMs: 30000 });
    // Given time, the far ones are still waiting: nothing brought them near.
    await sleep(1500);
    let s = await states(app);
    assert.equal(s.length, DIAGRAMS);
    assert.deepEqual(s.slice(2), Array(DIAGRAMS - 2).fill("mermaid-pending"), JSON.stringify(s));

    // The view at the note's end: the last diagram is drawn, those it passed over wait.
    await app.exec(`const s = ${PREVIEW_SCROLLER}; s.scrollTop = s.scrollHeight;`);
    await waitFor(async () => (await states(app)).at(-1) === "drawn", { what: "the last diagram", timeoutMs: 20000 });
    await sleep(1000);
    s = await states(app);
    assert.deepEqual(s.slice(2, -1), Array(DIAGRAMS - 3).fill("mermaid-pending"), JSON.stringify(s));

    // The view put just below a waiting diagram: drawn, it grows above the view, and the
    // paragraph in view stays where it was.
    const k = s.findLastIndex((x) => x === "mermaid-pending");
    assert.ok(k > 0, JSON.stringify(s));
    await app.exec(`const s = ${PREVIEW_SCROLLER}; const c = s.querySelector("[data-testid=preview-content]");
      const box = c.querySelectorAll(".mermaid-rendered, .mermaid-pending, .mermaid-failed")[arguments[0]];
      s.scrollTop += box.getBoundingClientRect().bottom + 5;`, k);
    const before = await afterTop(app, k);
    await waitFor(async () => (await states(app))[k] === "drawn", { what: `diagram ${k}`, timeoutMs: 20000 });
    await sleep(300);
    const after = await afterTop(app, k);
    assert.ok(Math.abs(after - before) <= 2, `the paragraph in view moved from ${before} to ${after}`);
  }, { name: "far-apart.md" });
});

test("an edit to a shown diagram keeps the old drawing in view until the new one is drawn", LIMIT, async () => {
  const note = ["# One diagram", "```mermaid", "graph TD; A[Start]-->B[End]", "```", "Text after."].join("\n\n");
  await withNote(note, async (app) => {
    await waitFor(async () => (await states(app))[0] === "drawn", { what: "the diagram", timeoutMs: 30000 });
    // Every state the diagram's frame takes from here on.
    await app.exec(`const c = ${PREVIEW_SCROLLER}.querySelector("[data-testid=preview-content]");
      window.__seen = [];
      new MutationObserver(() => { for (const e of c.querySelectorAll(".mermaid-rendered, .mermaid-pending, .mermaid-failed"))
        window.__seen.push(e.className + (e.querySelector("svg") ? "+svg" : "")); })
        .observe(c, { subtree: true, childList: true, attributes: true });`);
    // The caret goes before "]" of "End]" by real keys (a caret placed by script is not
    // the editor's own record, and a render puts the clicked one back). The keys wait for
    // the click: WebKit can hand the page a mouse press after keys sent later.
    await app.exec(`const ta = document.querySelector(arguments[0]); window.__clicked = false;
      ta.addEventListener("click", () => { window.__clicked = true; }, { once: true });`, EDITOR);
    await click(app, EDITOR);
    await waitFor(() => app.exec("return window.__clicked"), { what: "the click in the editor" });
    await keys(app, "ctrl+Home", "Down", "Down", "Down", "Down", "End", "Left");
    let caret;
    await waitFor(async () => {
      caret = await app.exec(`const ta = document.querySelector(arguments[0]);
        return { at: ta.selectionStart, want: ta.value.indexOf("End]") + 3, focus: document.activeElement?.tagName }`, EDITOR);
      return caret.at === caret.want;
    }, { what: "the caret in the diagram" }).catch((e) => {
      throw new Error(`${e.message}; ${JSON.stringify(caret)}`);
    });
    await typeText(app, " here");
    await waitFor(() => app.exec(`return [...${PREVIEW_SCROLLER}.querySelectorAll(".mermaid-rendered svg .nodeLabel")].some((l) => l.textContent === "End here")`), {
      what: "the edited diagram drawn",
      timeoutMs: 20000,
    }).catch(async (e) => {
      const now = await app.exec(`return { text: document.querySelector(arguments[0]).value, seen: [...new Set(window.__seen)],
        labels: [...${PREVIEW_SCROLLER}.querySelectorAll(".nodeLabel")].map((l) => l.textContent) }`, EDITOR);
      throw new Error(`${e.message}; ${JSON.stringify(now)}`);
    });
    const seen = await app.exec("return window.__seen");
    assert.ok(seen.length > 0 && seen.every((s) => s === "mermaid-rendered+svg"), JSON.stringify([...new Set(seen)]));
  }, { name: "one.md" });
});
