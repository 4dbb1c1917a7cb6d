// What the page shows and does can be trusted, in the real window with real X input: New
// File in large folders, an outline entry landing on its own heading, a display formula
// over several lines shown whole, and a shared workspace's wild layout kept out.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import * as X from "../lib/xinput.mjs";
import { DEEP_ALL, LIMIT, appReady, count, lineOfCaret, texts, waitFocus, waitText, withNote, writeSettings } from "./views-helpers.mjs";

// Whether the explorer's name field lies whole inside the tree's visible box.
const fieldInView = (app) =>
  app.exec(`const f = document.querySelector("[data-testid=explorer-edit]");
            const s = document.querySelector("[data-testid=explorer-rows]").parentElement;
            if (!f) return "no field";
            const a = f.getBoundingClientRect(), b = s.getBoundingClientRect();
            return a.height > 0 && a.top >= b.top && a.bottom <= b.bottom ? true : JSON.stringify({ field: [a.top, a.bottom], tree: [b.top, b.bottom], scrollTop: s.scrollTop, scrollHeight: s.scrollHeight });`);

// Marks the first element matching `css` whose text is `text`, for a real click.
const mark = (app, css, text) =>
  app.exec(
    `document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");
     const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     el?.setAttribute("data-e2e-target", "1");
     return !!el;`,
    css,
    text,
  );

test("New File in a folder of 1,500 notes and in an expanded sub-folder of 200 shows its field and creates the file", LIMIT, async () => {
  const dirs = makeDirs();
  const big = join(dirs.work, "collection");
  mkdirSync(join(big, "sub"), { recursive: true });
  for (let i = 0; i < 1500; i++) writeFileSync(join(big, `n${String(i).padStart(4, "0")}.md`), `# ${i}\n`);
  for (let i = 0; i < 200; i++) writeFileSync(join(big, "sub", `s${String(i).padStart(3, "0")}.md`), "x\n");
  await withNote("# Start\n", async (app) => {
    await X.click(app, "[data-testid=sidebar-tab-explorer]");
    await waitText(app, "[data-testid=explorer-root]", "collection");
    await waitFor(async () => (await count(app, "[data-testid=explorer-file]")) > 0, { what: "the folder's notes" });

    await X.click(app, "[data-testid=explorer] [title='New File']");
    await waitFocus(app, "[data-testid=explorer-edit]");
    assert.equal(await fieldInView(app), true, "the name field is in view");
    await X.typeText(app, "fresh");
    await X.keys(app, "Return");
    await waitFor(() => existsSync(join(big, "fresh.md")), { what: "fresh.md on disk" });
    await waitText(app, "[data-testid=tab-caption]", "fresh.md");

    // The sub-folder, opened, then New File from its menu: the field follows its 200 notes.
    await app.exec('document.querySelector("[data-testid=explorer-rows]").parentElement.scrollTop = 0');
    await waitText(app, "[data-testid=explorer-folder]", "sub");
    await X.click(app, "[data-testid=explorer-folder]");
    await waitText(app, "[data-testid=explorer-file]", "s000.md");
    await X.click(app, "[data-testid=explorer-folder]", { button: 3, dx: 12 }); // off the last click: the pointer must move
    await waitFor(() => mark(app, "[data-testid=explorer-menu] button", "New File"), { what: "the folder's menu" });
    await X.click(app, "[data-e2e-target='1']");
    await waitFocus(app, "[data-testid=explorer-edit]");
    assert.equal(await fieldInView(app), true, "the sub-folder's name field is in view");
    await X.typeText(app, "inner");
    await X.keys(app, "Return");
    await waitFor(() => existsSync(join(big, "sub", "inner.md")), { what: "sub/inner.md on disk" });
    await waitText(app, "[data-testid=tab-caption]", "inner.md");
  }, { dirs, name: "collection/start.md" });
});

test("an outline entry after an empty, a setext, a quoted and a raw heading scrolls to its own heading", LIMIT, async () => {
  const filler = Array.from({ length: 80 }, (_, i) => `Paragraph ${i}.`).join("\n\n");
  const lines = ["# ", "", "Intro", "=====", "", "> ## Quoted", "", "<h2>Raw</h2>", "", filler, "", "## Target", "", filler];
  const text = lines.join("\n");
  const targetLine = text.slice(0, text.indexOf("## Target")).split("\n").length - 1;
  await withNote(text, async (app) => {
    await waitFor(async () => (await texts(app, "[data-testid=outline-entry]")).join("|") === "|Intro|Quoted|Raw|Target", { what: "the outline" });
    await waitFor(async () => (await count(app, ".prose-custom h2")) === 3, { what: "the preview's headings" });
    const targetTop = () =>
      app.exec(`${DEEP_ALL}; const h = deepAll(".prose-custom h2").find((e) => e.textContent === "Target");
                return h ? mainRect(h).top - mainRect(h.ownerDocument.defaultView.frameElement).top : null;`);
    // A click that falls while the outline is built again is lost: it is tried again, a
    // little aside each time (xdotool waits for the pointer to move).
    let tries = 0;
    await waitFor(
      async () => {
        if (!(await mark(app, "[data-testid=outline-entry]", "Target"))) return false;
        await X.click(app, "[data-e2e-target='1']", { dx: (tries++ % 3) * 6 - 6 });
        return (await waitFor(async () => Math.abs(await targetTop()) < 40, { timeoutMs: 3000 }).catch(() => false)) === true;
      },
      { what: "the preview scrolled to Target", timeoutMs: 30000 },
    );
    assert.equal(await lineOfCaret(app), targetLine);
  }, { name: "headings.md" });
});

test("a display formula over lines with '=' and '-' lines and a matrix shows as one formula", LIMIT, async () => {
  const tex = ["t = \\frac{\\bar x - \\mu}{s / \\sqrt{n}}", "=", "- a + b", "\\begin{pmatrix} 1 & 2 \\\\", "3 & 4 \\end{pmatrix}"].join("\n");
  await withNote(`Before\n\n$$\n${tex}\n$$\n\nAfter\n`, async (app) => {
    await waitFor(async () => (await count(app, ".prose-custom .katex-display")) === 1, { what: "one display formula" });
    const seen = await app.exec(`${DEEP_ALL}; const root = deepAll(".prose-custom")[0];
      return { blocks: root.querySelectorAll("h1, h2, h3, h4, h5, h6, ul, ol, li, hr").length, paragraphs: root.querySelectorAll("p").length,
               tex: root.querySelector('annotation[encoding="application/x-tex"]').textContent,
               rows: root.querySelectorAll(".katex-display mtable mtr").length,
               text: root.textContent };`);
    assert.equal(seen.blocks, 0, "no heading, list or rule made of the formula's lines");
    assert.equal(seen.paragraphs, 2);
    assert.equal(seen.tex, tex);
    assert.equal(seen.rows, 2, "the matrix keeps its row break");
    assert.equal(seen.text.includes("$$"), false);
  }, { name: "formula.md" });
});

test("a shared workspace with wild widths keeps a usable layout and the user's widths in the settings file", LIMIT, async () => {
  const dirs = makeDirs();
  writeSettings(dirs, { tocWidth: 300, editorWidthPct: 40 });
  const folder = join(dirs.work, "shared");
  mkdirSync(join(folder, "notes"), { recursive: true });
  writeFileSync(join(folder, "notes", "a.md"), "# Shared A\n");
  const file = join(folder, ".vellora");
  const session = {
    openFiles: [{ path: "notes/a.md", activeLine: 0, selection: { start: 0, end: 0 } }],
    activeFileIndex: 0,
    sidebarTab: "toc",
    tocWidth: 100000,
    editorWidthPct: 100000,
  };
  writeFileSync(file, JSON.stringify({ name: "shared", folders: [{ path: ".", relativePath: "." }], session }));
  const settingsFile = join(dirs.config, "app.vellora", "settings.json");
  await withApp({ dirs, dialogs: [file] }, async (app) => {
    await appReady(app);
    await X.keys(app, "ctrl+shift+p");
    await waitFocus(app, "[cmdk-input]");
    await X.typeText(app, "Open Workspace");
    await sleep(300);
    await X.keys(app, "Return");
    await waitText(app, "[data-testid=tab-caption]", "a.md");
    await waitFor(async () => (await app.exec('return document.querySelector("[data-testid=editor-textarea]")?.value')) === "# Shared A\n", {
      what: "the workspace's own notes/a.md",
    });
    // The workspace's folder is named as the workspace: said once.
    assert.equal(await app.exec('return [...document.querySelectorAll("[data-testid=breadcrumb] > span")].map((s) => s.textContent).join("/")'), "shared/notes/a.md");
    const widths = await app.exec(`const w = (css) => document.querySelector(css)?.getBoundingClientRect().width ?? 0;
      return { sidebar: w("[data-testid=sidebar]"), editor: w("[data-testid=editor-textarea]"), preview: w("[data-testid=preview-frame]") };`);
    assert.equal(Math.round(widths.sidebar), 300);
    assert.ok(widths.editor > 150 && widths.preview > 150, `editor and preview both usable: ${JSON.stringify(widths)}`);
    // A settings save comes 1000 ms after a change; the recent workspace is one.
    await waitFor(() => JSON.parse(readFileSync(settingsFile, "utf8")).recentWorkspaces?.length === 1, { what: "the settings save" });
    const saved = JSON.parse(readFileSync(settingsFile, "utf8"));
    assert.equal(saved.tocWidth, 300);
    assert.equal(saved.editorWidthPct, 40);
  });
});
