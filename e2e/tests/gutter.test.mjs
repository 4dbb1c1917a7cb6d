// The editor's line numbers stand beside their lines: wrapped lines, edits typed with real
// X keys, scrolling by the wheel and by the find bar, a new font size.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { makeDirs, waitFor } from "../lib/app.mjs";
import { click, keys, typeText } from "../lib/xinput.mjs";
import { LIMIT, waitFocus, withNote } from "./views-helpers.mjs";

const EDITOR = "[data-testid=editor-textarea]";

// Lines of every kind: empty, short, long enough to wrap (with and without spaces, wide
// characters), a tab; one line holds "needle" for the find bar.
function note(n) {
  const kinds = [
    (k) => `short line ${k}`,
    () => "",
    () => "x".repeat(170),
    (k) => `word${k} `.repeat(45),
    (k) => `# heading ${k}`,
    (k) => `\tindented ${k}`,
    () => "長い行".repeat(40) + " 😀",
  ];
  return Array.from({ length: n }, (_, k) => (k === 400 ? "the needle is here" : kinds[k % kinds.length](k))).join("\n");
}

// In the page: where each line of the text area starts, measured by the text area itself
// (a copy of it, zero high, holding one line, gives that line's rows in its scroll
// height), against the numbers the gutter shows. Answers the lines in view whose number
// is missing or misplaced.
const CHECK = `
  const ta = document.querySelector("[data-testid=editor-textarea]");
  const probe = ta.cloneNode();
  probe.removeAttribute("data-testid");
  probe.style.height = "0px";
  probe.style.visibility = "hidden";
  ta.parentElement.appendChild(probe);
  const lh = parseFloat(getComputedStyle(ta).lineHeight);
  const pad = parseFloat(getComputedStyle(ta).paddingTop);
  const rowsOf = new Map();
  const rows = (line) => {
    if (!rowsOf.has(line)) { probe.value = line; rowsOf.set(line, Math.round((probe.scrollHeight - 2 * pad) / lh)); }
    return rowsOf.get(line);
  };
  const box = ta.getBoundingClientRect();
  const numbers = new Map();
  for (const s of document.querySelectorAll("[data-testid=gutter-numbers] span")) numbers.set(s.textContent, s.getBoundingClientRect().top - box.top);
  const lines = ta.value.split("\\n");
  const wrong = [];
  let y = pad - ta.scrollTop;
  let inView = 0;
  for (let i = 0; i < lines.length && y < ta.clientHeight; i++) {
    if (y >= 0 && y + lh <= ta.clientHeight) {
      inView++;
      const at = numbers.get(String(i + 1));
      if (at === undefined || Math.abs(at - y) > 1.5) wrong.push({ line: i + 1, want: y, got: at ?? null });
    }
    y += rows(lines[i]) * lh;
  }
  probe.remove();
  return { wrong: wrong.slice(0, 5), inView, scrollTop: ta.scrollTop, wrapped: [...rowsOf.values()].some((r) => r > 1) };`;

async function numbersRight(app, what) {
  let last;
  await waitFor(
    async () => {
      last = await app.exec(CHECK);
      return last.inView > 5 && last.wrong.length === 0;
    },
    { timeoutMs: 10000, what: `the numbers beside their lines ${what}` },
  ).catch(() => assert.fail(`${what}: ${JSON.stringify(last)}`));
  return last;
}

// Types `text` a few keys at a time, each piece once the one before it arrived: a long
// note under load takes a while per key, and a deep queue of keys may drop some.
async function typeInto(app, text) {
  const start = await app.exec("return document.querySelector(arguments[0]).selectionStart", EDITOR);
  for (let i = 0; i < text.length; i += 6) {
    await typeText(app, text.slice(i, i + 6));
    const want = text.slice(0, i + 6);
    await waitFor(() => app.exec("const t = document.querySelector(arguments[0]); return t.value.startsWith(arguments[1], arguments[2])", EDITOR, want, start), {
      timeoutMs: 30000,
      what: `"${want}" typed`,
    });
  }
}

const scrollTop = (app) => app.exec("return document.querySelector(arguments[0]).scrollTop", EDITOR);

test("line numbers stay beside their lines through wrapping, typing, scrolling, find and font size", LIMIT, async () => {
  const dirs = makeDirs();
  try {
    await withNote(note(600), async (app) => {
      await waitFor(() => app.exec("return document.querySelector(arguments[0])?.value.length > 0", EDITOR), { what: "the note" });
      const first = await numbersRight(app, "after opening");
      assert.ok(first.wrapped, "the note has wrapped lines in view");

      // Typing at the top: a new line shifts every number, a long word wraps the first line.
      await click(app, EDITOR);
      await waitFocus(app, EDITOR);
      await keys(app, "ctrl+Home", "Return", "Return", "Up");
      await waitFor(() => app.exec("const t = document.querySelector(arguments[0]); return t.value.startsWith('\\n\\nshort') && t.selectionStart === 1", EDITOR), {
        timeoutMs: 30000,
        what: "two new lines at the top",
      });
      // enough characters to wrap the line
      const perRow = await app.exec(`const ta = document.querySelector(arguments[0]); const cs = getComputedStyle(ta);
        const c = document.createElement("canvas").getContext("2d"); c.font = cs.font;
        return Math.ceil((ta.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)) / c.measureText("x").width);`, EDITOR);
      const typed = "the quick brown fox jumps over the lazy dog ".repeat(Math.ceil((perRow + 8) / 44)).trim();
      await typeInto(app, typed);
      await numbersRight(app, "after typing at the top");
      await keys(app, "ctrl+shift+Home", "BackSpace", "Delete");
      await waitFor(() => app.exec("return document.querySelector(arguments[0]).value.startsWith('short line 0')", EDITOR), { timeoutMs: 30000, what: "the lines deleted" });
      await numbersRight(app, "after deleting them again");

      // The wheel, then the far end.
      // (each at another point: the pointer must move for the click to be sent)
      for (let i = 0; i < 6; i++) await click(app, EDITOR, { button: 5, dy: 20 + 10 * i });
      await waitFor(async () => (await scrollTop(app)) > 200, { what: "the wheel's scroll" });
      await numbersRight(app, "after the wheel");
      await keys(app, "ctrl+End");
      await waitFor(() => app.exec("const ta = document.querySelector(arguments[0]); return ta.scrollTop > 0 && ta.scrollTop >= ta.scrollHeight - ta.clientHeight - 30", EDITOR), { what: "the scroll to the end" });
      const end = await numbersRight(app, "at the end");
      await keys(app, "Return");
      await waitFor(() => app.exec("const t = document.querySelector(arguments[0]); return t.value.endsWith('\\n') && t.selectionStart === t.value.length", EDITOR), {
        timeoutMs: 30000,
        what: "a new last line",
      });
      await typeInto(app, "last");
      await numbersRight(app, "after a new last line");

      // The find bar scrolls the editor to the match.
      await keys(app, "ctrl+f");
      await waitFor(() => app.exec("return document.activeElement?.tagName === 'INPUT'"), { what: "the find field" });
      await typeText(app, "needle");
      await waitFor(async () => Math.abs((await scrollTop(app)) - end.scrollTop) > 1000, { what: "the scroll to the match" });
      await waitFor(async () => {
        const a = await scrollTop(app);
        await new Promise((r) => setTimeout(r, 300));
        return a === (await scrollTop(app));
      }, { what: "the smooth scroll to end" });
      await numbersRight(app, "at the find match");
      await keys(app, "Escape");

      // A larger font wraps every long line anew.
      const size = await app.exec("return getComputedStyle(document.querySelector(arguments[0])).fontSize", EDITOR);
      await keys(app, "ctrl+equal", "ctrl+equal");
      await waitFor(async () => (await app.exec("return getComputedStyle(document.querySelector(arguments[0])).fontSize", EDITOR)) !== size, { what: "the new font size" });
      await numbersRight(app, "after a larger font");
    }, {
      name: "long.md",
      dirs,
      // (the preview hidden: only the gutter is under test here)
      settings: { showLineNumbers: true, previewVisible: false },
      // the compositing a user's window gets here (off under software GL): with WebKit's own
      // default every frame of a long note is slow under software rendering
      env: { VELLORA_COMPOSITING: "auto" },
    });
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
});

// A line of 40 KB after the note's top comes into the text area and the gutter's copy in
// parts: once in, the numbers of the lines below it stand beside them.
test("line numbers stand beside the lines below a long line once it has come in", LIMIT, async () => {
  const line = Array.from({ length: 8000 }, (_, i) => `w${i % 97}`).join(" & ");
  const text = ["# Top", "", "Some text.", "", line, ...Array.from({ length: 30 }, (_, i) => `after ${i}`)].join("\n");
  await withNote(
    text,
    async (app) => {
      await waitFor(async () => (await app.exec("return document.querySelector(arguments[0]).value", EDITOR)) === text, { what: "the whole note", timeoutMs: 30000 });
      // the long line fills the screen: scroll to the lines after it
      await app.exec("const t = document.querySelector(arguments[0]); t.scrollTop = t.scrollHeight; return 1", EDITOR);
      await numbersRight(app, "below the long line");
    },
    { settings: { showLineNumbers: true, previewVisible: false }, env: { VELLORA_COMPOSITING: "auto" } },
  );
});
