// The preview draws in a frame of its own, yet behaves as part of the app, with real X
// input in the real window: the app's shortcuts work while the preview has the focus, a
// wikilink or a web link clicked there does what it does anywhere, a click there closes
// the app's menus, and the splitter dragged across it follows the pointer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor } from "../lib/app.mjs";
import { click, keys, screenPoint } from "../lib/xinput.mjs";
import { DEEP_ALL, LIMIT, count, exists, texts, waitText, withNote } from "./views-helpers.mjs";

const NOTE = ["# Frame", "", "Plain words to click on, with $x^2$.", "", "See [[Other]] and [the site](https://example.invalid/site).", ""].join("\n");

// The middle of the first element `find` (a page expression over deepAll) answers, in the
// window's coordinates.
const middleOf = (app, find) =>
  waitFor(
    () =>
      app.exec(`${DEEP_ALL}; const el = ${find}; if (!el) return null;
        const r = mainRect(el); return r.width > 0 ? { x: r.left + Math.min(r.width / 2, 40), y: r.top + r.height / 2 } : null;`),
    { what: find },
  );

async function clickInPreview(app, find, button = 1) {
  const at = await middleOf(app, find);
  // (away first: a synced move to where the pointer already is never ends)
  await app.xdotool("mousemove", "1", "1");
  await click(app, at, { button });
}

const focusInFrame = (app) => app.exec(`return document.activeElement?.getAttribute("data-testid") === "preview-frame"`);

// The note with the note it links to beside it, the preview shown.
function withFrameNote(fn) {
  const dirs = makeDirs();
  writeFileSync(join(dirs.work, "Other.md"), "# Other\n\nthe linked note\n");
  return withNote(NOTE, fn, { name: "frame.md", dirs, settings: { previewVisible: true }, env: { VELLORA_COMPOSITING: "auto" } });
}

test("the app's shortcuts work while the preview has the focus", LIMIT, async () => {
  await withFrameNote(async (app) => {
    await waitFor(() => exists(app, "[data-testid=preview-content] p .katex"), { what: "the typeset preview" });
    const PARA = `deepAll("[data-testid=preview-content] p")[0]`;

    await clickInPreview(app, PARA);
    await waitFor(() => focusInFrame(app), { what: "the focus in the preview" });
    const tabs = await count(app, "[data-testid=tab]");
    await keys(app, "ctrl+n");
    await waitFor(async () => (await count(app, "[data-testid=tab]")) === tabs + 1, { what: "Ctrl+N's new tab" });
    await keys(app, "ctrl+w");
    await waitFor(async () => (await count(app, "[data-testid=tab]")) === tabs, { what: "Ctrl+W closing it" });
    await waitText(app, "[data-testid=preview-content] h1", "Frame");

    await clickInPreview(app, PARA);
    await waitFor(() => focusInFrame(app), { what: "the focus in the preview again" });
    await keys(app, "ctrl+shift+p");
    await waitFor(() => exists(app, "[cmdk-root]"), { what: "the palette" });
    await keys(app, "Escape");
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });

    // The key helper shows the held modifier while the preview has the focus.
    await clickInPreview(app, PARA);
    await waitFor(() => focusInFrame(app), { what: "the focus in the preview once more" });
    await keys(app, "ctrl+j");
    await waitFor(async () => !(await exists(app, "[data-testid=status-bar]")), { what: "Ctrl+J hiding the status bar" });
    await keys(app, "ctrl+j");
    await waitFor(() => exists(app, "[data-testid=status-bar]"), { what: "Ctrl+J showing it again" });
    // Nothing typed in the preview reached the document.
    assert.equal(await app.exec(`return document.querySelector("[data-testid=editor-textarea]").value`), NOTE);
  });
});

test("links and menus: a wikilink opens its note, a web link the opener, a click closes the tab menu", LIMIT, async () => {
  await withFrameNote(async (app) => {
    await waitText(app, "[data-testid=preview-content] h1", "Frame");

    // The tab menu, opened with a real right click, closes on a click in the preview.
    const tab = await app.exec(`const r = [...document.querySelectorAll("[data-testid=tab]")].find((t) => t.textContent.includes("frame.md")).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
    await app.xdotool("mousemove", "1", "1");
    await click(app, tab, { button: 3 });
    await waitFor(() => exists(app, "[data-testid=tab-menu]"), { what: "the tab menu" });
    await clickInPreview(app, `deepAll("[data-testid=preview-content] p")[0]`);
    await waitFor(async () => !(await exists(app, "[data-testid=tab-menu]")), { what: "the tab menu to close" });

    await clickInPreview(app, `deepAll("a").find((a) => a.textContent === "the site")`);
    await waitFor(() => app.openerLog().length > 0, { what: "the opener" });
    // A middle click on it is no navigation either.
    await clickInPreview(app, `deepAll("a").find((a) => a.textContent === "the site")`, 2);
    await sleep(500);
    assert.deepEqual(app.openerLog(), [{ url: "https://example.invalid/site" }]);
    assert.ok(await app.exec(`return document.querySelector("[data-testid=preview-frame]").contentDocument.querySelector("[data-preview-content]") !== null`), "the frame kept its document");

    await clickInPreview(app, `deepAll("a.wikilink")[0]`);
    await waitText(app, "[data-testid=preview-content] h1", "Other");
    assert.ok((await texts(app, "[data-testid=tab-caption]")).some((t) => t.includes("Other.md")));
  });
});

test("the splitter dragged across the preview follows the pointer and lets go there", LIMIT, async () => {
  await withFrameNote(async (app) => {
    await waitText(app, "[data-testid=preview-content] h1", "Frame");
    const width = () => app.exec(`return document.querySelector("[data-testid=preview]").getBoundingClientRect().width`);
    const before = await width();
    const r = await app.exec(`const r = document.querySelector("[data-testid=resizer]").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
    const from = await screenPoint(app, r.x, r.y);
    await app.xdotool("mousemove", "1", "1");
    await app.xdotool("mousemove", "--sync", String(from.x), String(from.y));
    await app.xdotool("mousedown", "1");
    await waitFor(() => app.exec(`return document.body.classList.contains("cursor-col-resize")`), { what: "the splitter held" });
    // Well into the preview, in steps.
    for (let dx = 20; dx <= 200; dx += 20) {
      await app.xdotool("mousemove", "--sync", String(from.x + dx), String(from.y));
      await sleep(60);
    }
    await app.xdotool("mouseup", "1");
    // (the split moves by a share of the pointer's way, about half of it here, and a
    // loaded machine may merge moves: at least a few of the moves over the preview count;
    // lost there, only the first would)
    await waitFor(async () => (await width()) < before - 40, { what: `the preview narrower than ${before - 40}` });
    const after = await width();
    // Let go: moving on changes nothing, and the preview takes clicks again.
    await app.xdotool("mousemove", "--sync", String(from.x + 260), String(from.y));
    await sleep(300);
    assert.equal(await width(), after);
    await clickInPreview(app, `deepAll("[data-testid=preview-content] p")[0]`);
    await waitFor(() => focusInFrame(app), { what: "the preview taking a click" });
  });
});
