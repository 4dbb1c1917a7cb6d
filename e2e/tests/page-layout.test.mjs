// Layout in the real window: sidebar outline and explorer, the tab menu and dragging,
// status bar counts, splitter limits and zoom limits.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, waitFor, withApp } from "../lib/app.mjs";
import { LIMIT, appReady, click, clickText, exists, lineOfCaret, press, texts, typeText, waitFocus, waitText, withNote } from "./views-helpers.mjs";

const captions = (app) => texts(app, "[data-testid=tab-caption]");
const rectOf = (app, css) => app.exec("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };", css);

// A mouse drag from (x, y) by dx, in steps, kept inside the window.
async function drag(app, x, y, dx) {
  const width = await app.exec("return window.innerWidth");
  const steps = [];
  for (let i = 1; i <= 10; i++) {
    const to = Math.min(width - 2, Math.max(1, Math.round(x + (dx * i) / 10)));
    steps.push({ type: "pointerMove", x: to, y: Math.round(y), origin: "viewport", duration: 20 });
  }
  await app.session.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" }, { type: "pointerDown", button: 0 }, ...steps, { type: "pointerUp", button: 0 }],
      },
    ],
  });
  await app.session.cmd("DELETE", "/actions");
}

test("outline entries move the caret; the explorer creates, renames and deletes files", LIMIT, async () => {
  await withNote("# One\n\ntext\n\n## Two\n\nmore\n\n```\n# not a heading\n```\n\n### Three\n", async (app, { dirs, note }) => {
    await waitFor(async () => (await texts(app, "[data-testid=outline-entry]")).join() === "One,Two,Three", { what: "the outline" });
    // The outline's buttons are built again once the note's first render settles: a click
    // that fell between the two is lost, so it is tried again (moving there twice is harmless).
    await waitFor(
      async () => {
        await clickText(app, "[data-testid=outline-entry]", "Two");
        return (await waitFor(async () => (await lineOfCaret(app)) === 4, { timeoutMs: 2000 }).catch(() => false)) === true;
      },
      { what: "the caret on line 4", timeoutMs: 20000 },
    );

    await click(app, "[data-testid=sidebar-tab-explorer]");
    await waitText(app, "[data-testid=explorer-file]", "outline.md");
    await click(app, "[data-testid=explorer] [title='New File']");
    await waitFocus(app, "[data-testid=explorer-edit]");
    await typeText(app, "fresh");
    await press(app, "Enter");
    await waitFor(() => existsSync(join(dirs.work, "fresh.md")), { what: "fresh.md on disk" });
    await waitText(app, "[data-testid=tab-caption]", "fresh.md");

    // Rename is clicked at once: the new tab's editor, focused once drawn, must not take
    // the focus from the rename field.
    await app.exec("[...document.querySelectorAll('[data-testid=explorer-file]')].find((e) => e.textContent.includes('fresh.md')).querySelector('[title=Rename]').click()");
    await waitFocus(app, "[data-testid=explorer-edit]");
    assert.equal(await app.exec("const i = document.activeElement; return i.value.slice(i.selectionStart, i.selectionEnd)"), "fresh");
    await typeText(app, "renamed");
    await press(app, "Enter");
    await waitFor(() => existsSync(join(dirs.work, "renamed.md")), { what: "renamed.md on disk" });
    await waitText(app, "[data-testid=tab-caption]", "renamed.md");

    await app.exec("[...document.querySelectorAll('[data-testid=explorer-file]')].find((e) => e.textContent.includes('renamed.md')).querySelector('[title=Delete]').click()");
    await waitFor(() => !existsSync(join(dirs.work, "renamed.md")), { what: "the delete" });
    const asked = app.dialogLog().find((d) => d.kind === "confirm");
    assert.equal(asked.message, 'Delete file "renamed.md"? This cannot be undone.');
    await waitFor(async () => !(await captions(app)).includes("renamed.md"), { what: "its tab to close" });
  }, { name: "outline.md", dialogs: [true] });
});

test("the tab menu closes others; dragging a tab reorders the strip", LIMIT, async () => {
  const dirs = makeDirs();
  const files = ["a.md", "b.md", "c.md"].map((n) => {
    const p = join(dirs.work, n);
    writeFileSync(p, "# " + n);
    return p;
  });
  await withApp({ dirs, dialogs: [files] }, async (app) => {
    await appReady(app);
    await press(app, "Control+o");
    await waitText(app, "[data-testid=tab-caption]", "c.md");
    await clickText(app, "[data-testid=tab-caption]", "Welcome");
    await app.exec("const t = [...document.querySelectorAll('[data-testid=tab]')].find((e) => e.textContent.includes('Welcome')); t.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 60, clientY: 20 }));");
    await clickText(app, "[data-testid=tab-menu] button", "Close All to the Right");
    await waitFor(async () => (await captions(app)).join() === "Welcome", { what: "only Welcome left" });

    appendFileSync(join(dirs.root, "dialog-answers.jsonl"), JSON.stringify(files) + "\n");
    await press(app, "Control+o");
    await waitFor(async () => (await captions(app)).join() === "Welcome,a.md,b.md,c.md", { what: "four tabs" });
    const first = await rectOf(app, "[data-testid=tab]:nth-child(2)");
    const last = await rectOf(app, "[data-testid=tab]:nth-child(4)");
    await drag(app, first.x + first.w / 2, first.y + first.h / 2, last.x + last.w * 2 - (first.x + first.w / 2));
    // the placeholder takes room before the target, so the end is past the last tab
    await waitFor(async () => (await captions(app)).join() === "Welcome,b.md,c.md,a.md", { what: "the new order" });
  });
});

test("status counts, splitter limits and zoom limits", LIMIT, async () => {
  await withNote("  hello world  \n\nthird line here\n\n", async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=tab-caption]", "count.md");
    await waitFor(async () => (await texts(app, "[data-testid=count-words]"))[0] === "5 Words", { what: "the counts" });
    assert.deepEqual(await texts(app, "[data-testid=count-lines]"), ["3 Lines"]);
    assert.deepEqual(await texts(app, "[data-testid=count-chars]"), ["30 Characters"]);

    const handle = async () => rectOf(app, "[data-testid=sidebar] + [data-testid=resizer]");
    let h = await handle();
    await drag(app, h.x + 2, 300, 1000);
    await waitFor(async () => (await rectOf(app, "[data-testid=sidebar]")).w === 600, { what: "the sidebar at 600" });
    h = await handle();
    await drag(app, h.x + 2, 300, -1000);
    await waitFor(async () => (await rectOf(app, "[data-testid=sidebar]")).w === 150, { what: "the sidebar at 150" });
    assert.equal(await app.exec("return localStorage.getItem('vellora-toc-width')"), "150");

    const mid = await app.exec("const r = [...document.querySelectorAll('[data-testid=resizer]')][1].getBoundingClientRect(); return { x: r.x + 2, y: r.y + 200 };");
    await drag(app, mid.x, mid.y, 5000);
    await waitFor(async () => (await app.exec("return localStorage.getItem('vellora-editor-width-pct')")) === "90", { what: "the share at 90" });

    const size = () => app.exec("return localStorage.getItem('vellora-font')");
    await waitFocus(app, "[data-testid=editor-textarea]").catch(() => click(app, "[data-testid=editor-textarea]"));
    for (let i = 0; i < 12; i++) await press(app, "Control+=");
    await waitFor(async () => (await size()) === "32", { what: "32 px" });
    for (let i = 0; i < 14; i++) await press(app, "Control+-");
    await waitFor(async () => (await size()) === "12", { what: "12 px" });
    await press(app, "Control+0");
    await waitFor(async () => (await size()) === "16", { what: "16 px" });
    assert.equal(await exists(app, "[data-testid=status-bar]"), true);
  }, { name: "count.md" });
});
