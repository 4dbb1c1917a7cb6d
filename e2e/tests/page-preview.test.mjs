// The preview in the real window: headings, math, diagrams and their error box, a
// hostile document that must run nothing, and a pasted image stored under "assets".
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { DEEP_ALL, LIMIT, appReady, count, exists, screenshot, texts, waitText, withNote } from "./views-helpers.mjs";

const DOC = [
  "# Title",
  "",
  "## Section",
  "",
  "Inline $x+y$ and display:",
  "",
  "$$\\frac{1}{2}$$",
  "",
  "```mermaid",
  "graph TD; A[Start]-->B[End]",
  "```",
  "",
  "```mermaid",
  "this is not a diagram {{{",
  "```",
  "",
].join("\n");

test("the preview shows headings, math, a diagram and the error box of a broken one", LIMIT, async () => {
  await withNote(DOC, async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=preview-content] h1", "Title");
    assert.deepEqual(await texts(app, "[data-testid=preview-content] h2"), ["Section"]);
    await waitFor(() => exists(app, "[data-testid=preview-content] .mermaid-rendered svg"), { what: "the diagram", timeoutMs: 20000 });
    assert.ok((await count(app, "[data-testid=preview-content] .katex")) >= 2);
    assert.equal(await count(app, "[data-testid=preview-content] .katex-display"), 1);
    // Every KaTeX face was loaded before the first formula showed: one coming in later
    // would lay out anew all the text shown with it.
    const faces = await app.exec(`const d = document.querySelector("[data-testid=preview-frame]").contentDocument;
      return [...d.fonts].filter((f) => f.family.replace(/["']/g, "").startsWith("KaTeX_")).map((f) => f.status)`);
    assert.ok(faces.length >= 10 && faces.every((s) => s === "loaded"), JSON.stringify(faces));
    await waitText(app, "[data-testid=preview-content] .mermaid-error", "Mermaid Syntax Error: Check your syntax");
    const labels = await texts(app, "[data-testid=preview-content] .mermaid-rendered svg .nodeLabel");
    assert.ok(labels.includes("Start") && labels.includes("End"), JSON.stringify(labels));
  }, { name: "doc.md" });
});

const SHELL = ["# Shell", "", "Outside code $a+b$ is math.", "", "```sh", "echo $HOME and $PATH; for (;;) i++; j++", "```", ""].join("\n");

test("a shell block with $VARs and ;) shows as written and holds no formula", LIMIT, async () => {
  await withNote(SHELL, async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=preview-content] h1", "Shell");
    await waitFor(() => exists(app, "[data-testid=preview-content] p .katex"), { what: "the formula outside code" });
    assert.deepEqual(await texts(app, "[data-testid=preview-content] pre code"), ["echo $HOME and $PATH; for (;;) i++; j++"]);
    assert.equal(await count(app, "[data-testid=preview-content] pre .katex"), 0);
    await screenshot(app, "preview-shell-code");
  }, { name: "shell.md" });
});

const HOSTILE = [
  "# Hostile",
  "",
  '<img src="x.png" onerror="window.__pwned = 1">',
  "",
  "<script>window.__pwned = 2</script>",
  "",
  '<a id="js" href="java&#9;script:window.__pwned=3">tab link</a>',
  "",
  '<iframe srcdoc="<script>parent.__pwned = 4</script>"></iframe>',
  "",
  '<svg width="50" height="20"><a id="svgl"><animate attributeName="href" values="javascript:window.__pwned=5"/><text y="15">svg</text></a></svg>',
  "",
  '<meta http-equiv="refresh" content="0;url=https://example.invalid/">',
  "",
  '<details open ontoggle="window.__pwned = 6"><summary>s</summary>x</details>',
  "",
  "```mermaid",
  'graph TD; A["<img src=x onerror=window.__pwned=7>"]-->B',
  "```",
  "",
  "[out](https://example.invalid/page) [[Some Note]]",
].join("\n");

test("a hostile document runs nothing and the page stays where it is", LIMIT, async () => {
  await withNote(HOSTILE, async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=preview-content] h1", "Hostile");
    await waitFor(() => exists(app, "[data-testid=preview-content] .mermaid-rendered, [data-testid=preview-content] .mermaid-error"), {
      what: "the diagram step",
      timeoutMs: 20000,
    });
    const url = await app.session.url();
    await app.exec(`${DEEP_ALL}; deepAll('#js')[0]?.click();
      deepAll('#svgl')[0]?.dispatchEvent(new MouseEvent('click', { bubbles: true, composed: true }));`);
    await app.exec(`${DEEP_ALL}; deepAll('[data-testid=preview-content] a').find((a) => a.textContent === 'out')?.click()`);
    await sleep(1500);
    assert.equal(await app.exec("return window.__pwned ?? null"), null);
    assert.equal(await app.session.url(), url);
    assert.equal(await count(app, "[data-testid=preview-content] :is(script, iframe, meta, [onerror], [ontoggle])"), 0);
    assert.equal(await app.exec(`${DEEP_ALL}; return deepAll('#js')[0]?.hasAttribute('href') ?? false`), false);
    // the web link went to the system's opener, not into the window
    assert.deepEqual(app.openerLog().map((o) => o.url), ["https://example.invalid/page"]);
  }, { name: "hostile.md" });
});

test("a pasted image is stored under assets, linked relatively and shown in the preview", LIMIT, async () => {
  await withNote("# Pictures\n\n", async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=tab-caption]", "pics.md");
    // a 2x2 red PNG, pasted as a clipboard file
    await app.exec(`
      const b64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const file = new File([bytes], "red dot.png", { type: "image/png" });
      const dt = new DataTransfer();
      dt.items.add(file);
      const ta = document.querySelector("[data-testid=editor-textarea]");
      ta.focus();
      ta.setSelectionRange(ta.value.length, ta.value.length);
      ta.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));`);
    await waitFor(() => app.exec("return /!\\[red dot\\.png\\]\\(assets\\/\\d+_red_dot\\.png\\)/.test(document.querySelector('[data-testid=editor-textarea]').value)"), {
      what: "the inserted link",
    });
    const stored = readdirSync(join(dirs.work, "assets"));
    assert.equal(stored.length, 1);
    assert.match(stored[0], /^\d+_red_dot\.png$/);
    await waitFor(
      () => app.exec(`${DEEP_ALL}; const img = deepAll('[data-testid=preview-content] img')[0]; return !!img && img.complete && img.naturalWidth === 2 && img.src.startsWith('vellora-image:')`),
      { what: "the image in the preview", timeoutMs: 10000 },
    );
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), true);
  }, { name: "pics.md" });
});

const LONG_WORD = "https://example.com/" + "averylongpathsegmentwithoutanybreak".repeat(12);
const WRAP = [
  "# Wrapping",
  "",
  "Short words in a paragraph that wraps the usual way across the pane, long enough to need more than one line of the preview.",
  "",
  LONG_WORD,
  "",
  "- a list item with `inline code` in it",
  "",
  "| first | second |",
  "|---|---|",
  "| one | two words |",
  "",
  // Taller than the pane either way, so that both layouts have the same scroll bar.
  ...Array.from({ length: 40 }, (_, i) => `Filler paragraph ${i + 1}.\n`),
].join("\n");

test("a long word wraps inside the preview; nothing else in its layout changes", LIMIT, async () => {
  await withNote(WRAP, async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=preview-content] h1", "Wrapping");
    // Each block's size, and whether the long word's paragraph or the pane scrolls sideways,
    // with the preview's own wrapping and with plain wrapping in its place.
    const measure = (plain) =>
      app.exec(
        `const doc = document.querySelector("[data-testid=preview-frame]").contentDocument;
         const content = doc.querySelector(".prose-custom");
         content.style.overflowWrap = arguments[0] ? "normal" : "";
         const blocks = [...content.children].map((e) => { const r = e.getBoundingClientRect(); return [e.tagName, r.width, r.height]; });
         const long = [...content.querySelectorAll("p")].find((p) => p.textContent.includes("averylong"));
         const out = { blocks, longOverflows: long.scrollWidth > long.clientWidth, paneScrolls: doc.scrollingElement.scrollWidth > doc.scrollingElement.clientWidth };
         content.style.overflowWrap = "";
         return out;`,
        plain,
      );
    const wrapped = await measure(false);
    const plain = await measure(true);
    assert.equal(plain.longOverflows, true, "the long word runs out without the rule");
    assert.deepEqual([wrapped.longOverflows, wrapped.paneScrolls], [false, false]);
    const isLong = (i) => wrapped.blocks[i][0] === "P" && i === 2;
    wrapped.blocks.forEach((b, i) => {
      if (!isLong(i)) assert.deepEqual(b, plain.blocks[i], `block ${i} (${b[0]}) keeps its size`);
    });
  }, { name: "wrap.md" });
});
