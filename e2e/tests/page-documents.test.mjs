// Documents and tabs through the real window: open, edit, save, reopen; the unsaved
// marker and the title; closing with unsaved changes; outside changes; restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { LIMIT, appReady, caretToEnd, click, count, exists, press, texts, typeText, waitFocus, waitText, withNote } from "./views-helpers.mjs";

const title = async (app) => (await app.invoke("plugin:window|title")).value;
const editorText = (app) => app.exec("return document.querySelector('[data-testid=editor-textarea]')?.value ?? null");
const captions = (app) => texts(app, "[data-testid=tab-caption]");
const answer = (dirs, value) => appendFileSync(join(dirs.root, "dialog-answers.jsonl"), JSON.stringify(value) + "\n");


test("open from the dialog, edit, save, and find the text again after a restart", LIMIT, async () => {
  const dirs = makeDirs();
  const note = join(dirs.work, "notes.md");
  writeFileSync(note, "# Notes\n\nfirst line");
  await withApp({ dirs, dialogs: [[note]] }, async (app) => {
    await appReady(app);
    await press(app, "Control+o");
    await waitText(app, "[data-testid=tab-caption]", "notes.md");
    assert.equal(await editorText(app), "# Notes\n\nfirst line");
    await waitFor(async () => (await title(app)) === "notes.md - Vellora", { what: "the clean title" });

    await caretToEnd(app);
    await typeText(app, " and more");
    await waitFor(async () => (await title(app)) === "notes.md • - Vellora", { what: "the unsaved title" });
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), true);
    assert.equal(await exists(app, "[data-testid=save-state][title='Unsaved changes']"), true);

    await press(app, "Control+s");
    await waitFor(() => readFileSync(note, "utf8") === "# Notes\n\nfirst line and more", { what: "the file on disk" });
    await waitFor(async () => (await title(app)) === "notes.md - Vellora", { what: "the saved title" });
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), false);

    // an unsaved edit and a zoom step survive the restart as well
    await typeText(app, "!");
    await press(app, "Control+=");
    await waitFor(async () => (await app.exec("return localStorage.getItem('vellora-font')")) === "18", { what: "the font size" });
    await sleep(1500);
  });
  await withApp({ dirs }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=tab-caption]", "notes.md");
    await waitFor(async () => (await captions(app)).includes("notes.md"), { what: "the restored tab" });
    // the tab that was shown comes back shown, with its unsaved text
    await waitFor(async () => (await editorText(app)) === "# Notes\n\nfirst line and more!", { what: "the restored text" });
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), true);
    const fontSize = await app.exec("return getComputedStyle(document.querySelector('[data-testid=editor-textarea]')).fontSize");
    assert.equal(fontSize, "18px");
  });
});

test("closing a changed tab asks; No drops the changes, Yes with a cancelled save keeps the tab", LIMIT, async () => {
  await withNote("alpha", async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=tab-caption]", "a.md");
    await caretToEnd(app);
    await typeText(app, " changed");
    answer(dirs, false);
    await press(app, "Control+w");
    await waitFor(async () => !(await captions(app)).includes("a.md"), { what: "the tab to close" });
    assert.equal(readFileSync(note, "utf8"), "alpha");
    const asked = app.dialogLog().find((d) => d.kind === "ask");
    assert.equal(asked.title, "Vellora - Unsaved Changes");
    assert.equal(asked.message, 'File "a.md" has unsaved changes. Save before closing?');

    // an untitled document: Yes, then the save dialog is cancelled
    await press(app, "Control+n");
    await waitFor(async () => (await captions(app)).includes("Untitled"), { what: "the new tab" });
    await waitFocus(app, "[data-testid=editor-textarea]");
    await typeText(app, "keep me");
    answer(dirs, true);
    answer(dirs, null);
    await press(app, "Control+w");
    await waitFor(() => app.dialogLog().some((d) => d.kind === "save"), { what: "the save dialog" });
    await sleep(500);
    assert.ok((await captions(app)).includes("Untitled"));
    assert.equal(await editorText(app), "keep me");
  }, { name: "a.md", dialogs: [] });
});

test("a clean tab reloads a file changed on disk; a deleted file marks its tab", LIMIT, async () => {
  const dirs = makeDirs();
  const a = join(dirs.work, "a.md");
  const b = join(dirs.work, "b.md");
  writeFileSync(a, "old text");
  writeFileSync(b, "bee");
  await withApp({ dirs, args: [a], dialogs: [[b]] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=tab-caption]", "a.md");
    await press(app, "Control+o");
    await waitText(app, "[data-testid=tab-caption]", "b.md");
    await app.exec("[...document.querySelectorAll('[data-testid=tab]')].find((t) => t.textContent.includes('a.md')).click()");
    await waitFor(async () => (await editorText(app)) === "old text", { what: "a.md shown" });
    await sleep(1800);
    writeFileSync(a, "new text from elsewhere");
    await waitFor(async () => (await editorText(app)) === "new text from elsewhere", { what: "the reload", timeoutMs: 8000 });
    rmSync(b);
    await waitFor(
      () => app.exec("return [...document.querySelectorAll('[data-testid=tab-caption]')].some((c) => c.textContent === 'b.md' && c.className.includes('line-through'))"),
      { what: "the missing mark", timeoutMs: 8000 },
    );
    assert.equal(existsSync(b), false);
  });
});

test("the command-line file opens in a tab", LIMIT, async () => {
  await withNote("# From the command line\n", async (app, { dirs, note }) => {
    await waitText(app, "[data-testid=tab-caption]", "cli.md");
    assert.equal(await editorText(app), "# From the command line\n");
    assert.equal(await count(app, "[data-testid=tab][data-active=true]"), 1);
  }, { name: "cli.md" });
});
