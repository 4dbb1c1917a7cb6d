// No question and no outside change loses the user's text: a dismissed close question
// keeps the tab (real GTK dialog, real X keys), "Close All" stops at a cancelled question,
// and a file changed under unsaved text (by another program, by a branch switch) is never
// overwritten without asking.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { closeRequest, dialogWindow, keys, keysTo, windowGone } from "../lib/xinput.mjs";
import { LIMIT, appReady, caretToEnd, click, clickText, exists, makeRepo, press, texts, typeText, waitFocus, waitText, withNote, writeSettings } from "./views-helpers.mjs";

const editorText = (app) => app.exec("return document.querySelector('[data-testid=editor-textarea]')?.value ?? null");
const captions = (app) => texts(app, "[data-testid=tab-caption]");
const answer = (dirs, value) => appendFileSync(join(dirs.root, "dialog-answers.jsonl"), JSON.stringify(value) + "\n");
const asked = (app, title) => app.dialogLog().filter((d) => d.kind === "ask" && d.title === title);
const CLOSE = "Vellora - Unsaved Changes";
const CHANGED = "Vellora - File Changed on Disk";

async function typeAtEnd(app, text) {
  await caretToEnd(app);
  await typeText(app, text);
}

async function showTab(app, name) {
  await clickText(app, "[data-testid=tab-caption]", name);
  await waitFor(async () => (await app.exec("return document.querySelector('[data-testid=tab][data-active=true]')?.textContent ?? ''")).includes(name), {
    what: `${name} shown`,
  });
}

test("a dismissed close question keeps the tab and its text and writes nothing (real dialog, real Escape)", LIMIT, async () => {
  await withNote("alpha", async (app, { note }) => {
    await waitText(app, "[data-testid=tab-caption]", "a.md");
    await typeAtEnd(app, " changed");
    const before = await captions(app);

    for (const dismiss of ["Escape", "close request"]) {
      await keys(app, "ctrl+w");
      const id = await dialogWindow(app, CLOSE);
      await sleep(300);
      if (dismiss === "Escape") await keysTo(app, id, "Escape");
      else await closeRequest(app, id);
      await waitFor(() => windowGone(app, id), { what: "the question to go" });
      await sleep(500);
      assert.deepEqual(await captions(app), before, dismiss);
      assert.equal(await editorText(app), "alpha changed", dismiss);
      assert.equal(await exists(app, "[data-testid=unsaved-dot]"), true, dismiss);
      assert.equal(readFileSync(note, "utf8"), "alpha", dismiss);
    }
  }, { name: "a.md", settings: { autoSaveEnabled: false } });
});

test("Close All stops at a cancelled question: that tab and the ones after it stay", LIMIT, async () => {
  const dirs = makeDirs();
  const files = ["a.md", "b.md", "c.md"].map((n) => {
    const p = join(dirs.work, n);
    writeFileSync(p, n);
    return p;
  });
  writeSettings(dirs, { autoSaveEnabled: false });
  await withApp({ dirs, dialogs: [files] }, async (app) => {
    await appReady(app);
    await press(app, "Control+o");
    await waitText(app, "[data-testid=tab-caption]", "c.md");
    for (const n of ["a.md", "b.md", "c.md"]) {
      await showTab(app, n);
      await typeAtEnd(app, " edited");
    }
    answer(dirs, false); // a.md: No, drop the changes
    answer(dirs, null); // b.md: dismissed
    await app.exec("const t = [...document.querySelectorAll('[data-testid=tab]')].find((e) => e.textContent.includes('a.md')); t.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 60, clientY: 20 }));");
    await clickText(app, "[data-testid=tab-menu] button", "Close All");
    await waitFor(async () => (await captions(app)).join() === "b.md,c.md", { what: "a.md closed, b.md and c.md kept" });
    await sleep(500);
    assert.deepEqual(
      asked(app, CLOSE).map((d) => d.message),
      ['File "a.md" has unsaved changes. Save before closing?', 'File "b.md" has unsaved changes. Save before closing?'],
    );
    for (const n of ["b.md", "c.md"]) {
      await showTab(app, n);
      assert.equal(await editorText(app), `${n} edited`);
      assert.equal(readFileSync(join(dirs.work, n), "utf8"), n);
    }
    assert.equal(readFileSync(files[0], "utf8"), "a.md");
  });
});

test("an outside change under unsaved text is not overwritten by autosave: the question decides", LIMIT, async () => {
  // The questions' answers in turn: dismissed, keep my text, take the file's text.
  const dialogs = [null, true, false];
  await withNote("alpha", async (app, { note }) => {
    await waitText(app, "[data-testid=tab-caption]", "a.md");
    await typeAtEnd(app, " mine");
    writeFileSync(note, "from elsewhere");

    // Dismissed: nothing is written, however many autosave ticks pass.
    await waitFor(() => asked(app, CHANGED).length === 1, { what: "the question", timeoutMs: 10000 });
    assert.equal(asked(app, CHANGED)[0].message.startsWith('File "a.md" was changed on disk while it has unsaved changes.'), true);
    await sleep(6000);
    assert.equal(readFileSync(note, "utf8"), "from elsewhere");
    assert.equal(await editorText(app), "alpha mine");
    assert.equal(asked(app, CHANGED).length, 1, "autosave waits without asking again");

    // An explicit save asks again; Yes keeps my text and writes it.
    await press(app, "Control+s");
    await waitFor(() => readFileSync(note, "utf8") === "alpha mine", { what: "my text on disk" });
    assert.equal(asked(app, CHANGED).length, 2);
    await waitFor(async () => !(await exists(app, "[data-testid=unsaved-dot]")), { what: "the tab saved" });

    // Once more, and No takes the file's text.
    await typeAtEnd(app, " again");
    writeFileSync(note, "second outside text");
    await waitFor(async () => (await editorText(app)) === "second outside text", { what: "the file's text in the tab", timeoutMs: 10000 });
    assert.equal(asked(app, CHANGED).length, 3);
    await sleep(3000);
    assert.equal(readFileSync(note, "utf8"), "second outside text");
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), false);
  }, { name: "a.md", settings: { autoSaveInterval: 2 }, dialogs });
});

test("a branch switch under unsaved text leaves the other branch's file as Git wrote it until the user decides", LIMIT, async () => {
  const dirs = makeDirs();
  const repo = join(dirs.work, "repo");
  const note = join(repo, "notes.md");
  const git = makeRepo(repo, { "notes.md": "# Notes on main\n" });
  git("checkout", "-q", "dev");
  writeFileSync(note, "# Notes on dev\n");
  git("commit", "-q", "-am", "Notes on dev");
  git("checkout", "-q", "main");
  writeSettings(dirs, { autoSaveInterval: 3 });
  // Dismissed, then: take the file's text.
  await withApp({ dirs, args: [note], dialogs: [null, false] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=branch-picker]", "main");
    await typeAtEnd(app, "typing");
    await click(app, "[data-testid=branch-picker]");
    await clickText(app, "[data-testid=status-bar] .absolute button", "dev");
    await waitText(app, "[data-testid=branch-picker]", "dev");
    assert.equal(git("rev-parse", "--abbrev-ref", "HEAD"), "dev");

    await waitFor(() => asked(app, CHANGED).length === 1, { what: "the question", timeoutMs: 10000 });
    await sleep(8000);
    assert.equal(readFileSync(note, "utf8"), "# Notes on dev\n");
    assert.equal(git("status", "--porcelain"), "");
    assert.equal(await editorText(app), "# Notes on main\ntyping");

    // Deciding: take the file's text.
    await press(app, "Control+s");
    await waitFor(async () => (await editorText(app)) === "# Notes on dev\n", { what: "dev's text in the tab" });
    assert.equal(readFileSync(note, "utf8"), "# Notes on dev\n");
  });
});
