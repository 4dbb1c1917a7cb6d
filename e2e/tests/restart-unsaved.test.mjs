// Unsaved text survives a restart whatever else is open, and a restored tab shows its
// file as it is now, with real X keys in the real window: a 1 MB note beside a small
// unsaved one, unsaved text page storage has no room for (told, and asked about when the
// window closes), files changed while the program was closed, and a save onto a full
// disk told at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { closeRequest, dialogWindow, keys, keysTo, mainWindow, typeText, windowGone } from "../lib/xinput.mjs";
import { LIMIT, appReady, caretToEnd, clickText, exists, texts, waitText, writeSettings } from "./views-helpers.mjs";

const SLOW = { timeout: 240000 };
const EDITOR = "[data-testid=editor-textarea]";
const editorText = (app) => app.exec("return document.querySelector(arguments[0])?.value ?? null", EDITOR);
const editorLength = (app) => app.exec("return document.querySelector(arguments[0])?.value.length ?? -1", EDITOR);
const captions = (app) => texts(app, "[data-testid=tab-caption]");
const dialogs = (app, kind, title) => app.dialogLog().filter((d) => d.kind === kind && d.title === title);
const NOT_KEPT = "Vellora - Unsaved Changes Not Kept";
const CLOSE = "Vellora - Unsaved Changes";
const CHANGED = "Vellora - File Changed on Disk";

// A note of about `size` characters that reads like one: headings, paragraphs, lists.
function realNote(title, size) {
  const part = (i) =>
    `## Section ${i}\n\nThe notes of week ${i} hold the plans, the open questions and what was decided. ` +
    `Each paragraph is long enough to wrap a few times in the editor.\n\n- first point of ${i}\n- second point\n\n`;
  let text = `# ${title}\n\n`;
  for (let i = 1; text.length < size; i++) text += part(i);
  return text;
}

async function showTab(app, name) {
  await clickText(app, "[data-testid=tab-caption]", name);
  await waitFor(async () => (await app.exec("return document.querySelector('[data-testid=tab][data-active=true]')?.textContent ?? ''")).includes(name), {
    what: `${name} shown`,
    timeoutMs: 30000,
  });
}

// The window closed the way users close it: the window manager's close button.
async function closeWindow(app) {
  const id = await mainWindow(app);
  await closeRequest(app);
  await waitFor(() => windowGone(app, id), { what: "the window to close", timeoutMs: 30000 });
}

// A small note typed into, then the big notes opened with Ctrl+O (one dialog answer each
// call), then more typed into the small note with autosave off; the window closed; and
// the program started again on the same profile.
async function typedBesideLargeNotes(sizes) {
  const dirs = makeDirs();
  // The preview stays hidden: rendering megabytes of Markdown is not what is tested here.
  writeSettings(dirs, { autoSaveEnabled: false, showWelcomeOnStartup: false, previewVisible: false });
  const small = join(dirs.work, "small.md");
  writeFileSync(small, "# Small\n");
  const large = sizes.map((size, i) => {
    const p = join(dirs.work, `large-${i}.md`);
    writeFileSync(p, realNote(`Large ${i}`, size));
    return p;
  });
  await withApp({ dirs, args: [small], dialogs: [large], timeoutMs: 90000 }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await editorText(app)) === "# Small\n", { what: "the small note" });
    await caretToEnd(app);
    await typeText(app, "first");
    await keys(app, "ctrl+o");
    await waitFor(async () => (await captions(app)).includes(`large-${sizes.length - 1}.md`), { what: "the large notes' tabs", timeoutMs: 90000 });
    // the last large note's caret somewhere in its middle
    await waitFor(async () => (await editorLength(app)) === readFileSync(large.at(-1), "utf8").length, { what: "the large note", timeoutMs: 90000 });
    await app.exec("const ta = document.querySelector(arguments[0]); ta.focus(); ta.setSelectionRange(5000, 5000); ta.dispatchEvent(new Event('select', { bubbles: true }))", EDITOR);
    await keys(app, "Right");
    await sleep(500);
    await showTab(app, "small.md");
    await caretToEnd(app);
    await typeText(app, " and later");
    await waitFor(async () => (await editorText(app)) === "# Small\nfirst and later", { what: "the later text" });
    await sleep(1000);
    assert.deepEqual(dialogs(app, "message", NOT_KEPT), [], "nothing is refused");
    await closeWindow(app);
  });
  return { dirs, small, large };
}

async function restoredBesideLargeNotes(sizes) {
  const { dirs, small, large } = await typedBesideLargeNotes(sizes);
  assert.equal(readFileSync(small, "utf8"), "# Small\n", "nothing was saved");
  await withApp({ dirs, dialogs: [], timeoutMs: 90000 }, async (app) => {
    await appReady(app);
    // the Welcome tab of the first start comes back too
    const want = ["Welcome", "small.md", ...large.map((_, i) => `large-${i}.md`)].join();
    await waitFor(async () => {
      const got = (await captions(app)).join();
      if (got !== want) throw new Error(got);
      return true;
    }, { what: "every tab back", timeoutMs: 30000 });
    await waitFor(async () => (await editorText(app)) === "# Small\nfirst and later", { what: "the later text back" });
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), true);
    await showTab(app, `large-${sizes.length - 1}.md`);
    const text = readFileSync(large.at(-1), "utf8");
    await waitFor(async () => (await editorLength(app)) === text.length, { what: "the large note's text", timeoutMs: 60000 });
    await waitFor(() => app.exec("return document.querySelector(arguments[0]).selectionStart === 5001", EDITOR), { what: "its caret where it was" });
    assert.equal(await editorText(app), text);
  });
}

test("a 1 MB note open beside a small unsaved one: after a restart the later text is back, and the 1 MB tab with its caret", SLOW, () =>
  restoredBesideLargeNotes([1_000_000]));

test("unsaved text page storage has no room for: told once by name; the window's close asks, waits for the answer, and a dismissed question keeps the window", SLOW, async () => {
  const dirs = makeDirs();
  writeSettings(dirs, { autoSaveEnabled: false, showWelcomeOnStartup: false });
  const note = join(dirs.work, "notes.md");
  const text = realNote("Notes", 100_000);
  writeFileSync(note, text);
  // Real dialogs, answered with real keys.
  await withApp({ dirs, args: [note] }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await editorLength(app)) === text.length, { what: "the note" });
    // Page storage nearly full (5 MiB of characters per origin): 50,000 characters left.
    await app.exec("const used = Object.keys(localStorage).reduce((n, k) => n + k.length + localStorage.getItem(k).length, 0); localStorage.setItem('e2e-filler', 'x'.repeat(5242880 - used - 50000 - 10))");
    await caretToEnd(app);
    await typeText(app, "!");
    const [told] = await waitFor(() => dialogs(app, "message", NOT_KEPT).length && dialogs(app, "message", NOT_KEPT), { what: "the warning" });
    assert.equal(told.message, 'Page storage is full: the unsaved changes of "notes.md" cannot be kept for the next start. Save them; closing the window asks about them first.');
    assert.equal(told.options.kind, "warning");
    const warning = await dialogWindow(app, NOT_KEPT);
    await keysTo(app, warning, "Return");
    await waitFor(() => windowGone(app, warning), { what: "the warning to go" });
    await typeText(app, "?");
    await waitFor(async () => (await editorText(app)).endsWith("!?"), { what: "the second key" });
    await sleep(1500);
    assert.equal(dialogs(app, "message", NOT_KEPT).length, 1, "told once");

    // The real question, left open longer than the close waits for a page: the window
    // waits; Escape keeps it and the text.
    const main = await mainWindow(app);
    await closeRequest(app);
    const id = await dialogWindow(app, CLOSE);
    assert.equal(dialogs(app, "ask", CLOSE).at(-1).message, 'File "notes.md" has unsaved changes. Save before closing?');
    await sleep(7000);
    assert.equal(await windowGone(app, main), false, "the window waits for the answer");
    await keysTo(app, id, "Escape");
    await waitFor(() => windowGone(app, id), { what: "the question to go" });
    await sleep(6000);
    assert.equal(await windowGone(app, main), false, "a dismissed question keeps the window");
    assert.equal(await editorText(app), text + "!?");
    assert.equal(readFileSync(note, "utf8"), text);

    // Asked again; Yes (the default) saves, and the window closes.
    await closeRequest(app);
    const again = await dialogWindow(app, CLOSE);
    await keysTo(app, again, "Return");
    await waitFor(() => windowGone(app, main), { what: "the window to close", timeoutMs: 30000 });
  });
  assert.equal(readFileSync(note, "utf8"), text + "!?");
});

test("files changed while the program was closed: a clean tab shows the file's text at once, an unsaved one is asked about, a gone one is marked", SLOW, async () => {
  const dirs = makeDirs();
  writeSettings(dirs, { autoSaveEnabled: false, showWelcomeOnStartup: false });
  const [a, b, c] = ["a.md", "b.md", "c.md"].map((n) => {
    const p = join(dirs.work, n);
    writeFileSync(p, `${n} before\n`);
    return p;
  });
  await withApp({ dirs, args: [a], dialogs: [[b, c]] }, async (app) => {
    await appReady(app);
    await keys(app, "ctrl+o");
    await waitText(app, "[data-testid=tab-caption]", "c.md");
    await showTab(app, "b.md");
    await caretToEnd(app);
    await typeText(app, "mine");
    await waitFor(async () => (await editorText(app)) === "b.md before\nmine", { what: "b typed into" });
    await showTab(app, "a.md");
    await sleep(1000);
    await closeWindow(app);
  });
  // A pull, a sync, another editor.
  writeFileSync(a, "a.md as pulled\n");
  writeFileSync(b, "b.md as pulled\n");
  rmSync(c);
  // The question about b: dismissed.
  await withApp({ dirs, dialogs: [null] }, async (app) => {
    await appReady(app);
    // The first text the editor shows is the file's.
    const first = await waitFor(() => editorText(app), { what: "the editor" });
    assert.equal(first, "a.md as pulled\n");
    await waitFor(() => dialogs(app, "ask", CHANGED).length === 1, { what: "the question about b.md" });
    assert.match(dialogs(app, "ask", CHANGED)[0].message, /^File "b\.md" was changed on disk while it has unsaved changes\./);
    const struck = await app.exec("return [...document.querySelectorAll('[data-testid=tab-caption]')].filter((e) => e.className.includes('line-through')).map((e) => e.textContent.trim())");
    assert.deepEqual(struck, ["c.md"]);
    await showTab(app, "b.md");
    assert.equal(await editorText(app), "b.md before\nmine");
    // Nothing is written over the changed file while the user has not decided.
    await sleep(4000);
    assert.equal(readFileSync(b, "utf8"), "b.md as pulled\n");
    assert.equal(dialogs(app, "ask", CHANGED).length, 1);
  });
});

test("Ctrl+S onto a full disk is told within a second of the key; the file stays whole and the text unsaved", LIMIT, async (t) => {
  if (process.getuid?.() !== 0) return t.skip("mounting a small tmpfs needs root");
  const dirs = makeDirs();
  const disk = join(dirs.work, "full");
  mkdirSync(disk);
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k", "tmpfs", disk], { stdio: "pipe" });
  } catch (e) {
    // Root in a container may still be refused a mount.
    return t.skip(`no small tmpfs can be mounted here: ${String(e.stderr ?? e.message).trim()}`);
  }
  try {
    const note = join(disk, "a.md");
    writeFileSync(note, "# A\n");
    try {
      writeFileSync(join(disk, "filler"), Buffer.alloc(1024 * 1024));
    } catch {
      /* the disk is full now */
    }
    writeSettings(dirs, { autoSaveEnabled: false });
    await withApp({ dirs, args: [note], dialogs: [null, null] }, async (app) => {
      await appReady(app);
      await waitFor(async () => (await editorText(app)) === "# A\n", { what: "the note" });
      await caretToEnd(app);
      await typeText(app, "more");
      await waitFor(async () => (await editorText(app)) === "# A\nmore", { what: "the typed text" });
      const told = [];
      for (let round = 0; round < 2; round++) {
        await keys(app, "ctrl+s");
        const sent = Date.now();
        await waitFor(() => dialogs(app, "message", "Save File").length > round, { what: "the failure", intervalMs: 10, timeoutMs: 20000 });
        told.push(Date.now() - sent);
        await sleep(500);
      }
      console.log(`# told ${told.join(" ms, ")} ms after the key`);
      for (const ms of told) assert.ok(ms < 1000, `told ${ms} ms after the key`);
      const [first] = dialogs(app, "message", "Save File");
      assert.equal(first.message, `Failed to save file: ${note}\nNo space left on device (os error 28)`);
      assert.equal(await editorText(app), "# A\nmore");
      assert.equal(await exists(app, "[data-testid=unsaved-dot]"), true);
    });
    assert.equal(readFileSync(note, "utf8"), "# A\n");
    assert.deepEqual(readdirSync(disk).sort(), ["a.md", "filler"]);
  } finally {
    execFileSync("umount", [disk]);
  }
});
