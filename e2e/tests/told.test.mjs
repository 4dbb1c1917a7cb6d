// What the user asked for and did not get is said, with real X keys in the real window:
// a save into a folder that is gone, a file that is not UTF-8, a checkout whose stash came
// back with conflicts. A CRLF note keeps its line ends, and no chord types into a note,
// whatever input method the window has.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { click, keys, typeText } from "../lib/xinput.mjs";
import { LIMIT, appReady, exists, makeRepo, waitFocus, waitText, writeSettings, withNote } from "./views-helpers.mjs";

const EDITOR = "[data-testid=editor-textarea]";
const editorText = (app) => app.exec("return document.querySelector(arguments[0])?.value ?? null", EDITOR);
// On a timeout the message holds the text last seen.
const waitEditor = (app, want, what = "the editor's text") =>
  waitFor(
    async () => {
      const text = await editorText(app);
      if (text !== want) throw new Error(`text ${JSON.stringify(text)}`);
      return true;
    },
    { what },
  );
const messages = (app, title) => app.dialogLog().filter((d) => d.kind === "message" && d.title === title);

// A note in a folder of its own, opened on the command line, the caret at its end.
async function openNote(app, text) {
  await appReady(app);
  await waitEditor(app, text.replaceAll("\r\n", "\n"), "the note");
  await click(app, EDITOR);
  await keys(app, "ctrl+End");
}

test("Ctrl+S after the note's folder was removed says so; the tab keeps its text and its unsaved mark", LIMIT, async () => {
  const dirs = makeDirs();
  const folder = join(dirs.work, "notes");
  mkdirSync(folder);
  const note = join(folder, "a.md");
  writeFileSync(note, "# A\n");
  await withApp({ dirs, args: [note], dialogs: [] }, async (app) => {
    await openNote(app, "# A\n");
    rmSync(folder, { recursive: true });
    await typeText(app, "more");
    await waitEditor(app, "# A\nmore");
    await keys(app, "ctrl+s");
    const [told] = await waitFor(() => messages(app, "Save File").length && messages(app, "Save File"), { what: "the save failure" });
    assert.equal(told.message, `Failed to save file: ${note}\nNo such file or directory (os error 2)`);
    assert.equal(told.options.kind, "error");
    assert.equal(await editorText(app), "# A\nmore");
    assert.ok(await exists(app, "[data-testid=unsaved-dot]"), "the unsaved mark stays");
  });
});

test("a file that is not UTF-8 named on the command line is said to fail, with its name", LIMIT, async () => {
  await withNote(Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]), async (app, { dirs, note }) => {
    const [told] = await waitFor(() => messages(app, "Open File").length && messages(app, "Open File"), { what: "the open failure" });
    assert.equal(told.message, `Failed to open files: ${note}\nstream did not contain valid UTF-8`);
    assert.equal(told.options.kind, "error");
  }, { name: "latin1.md", dialogs: [] });
});

test("a CRLF note edited and saved stays CRLF byte for byte, and never looks changed on disk", LIMIT, async () => {
  const before = "# Title\r\n\r\nfirst line\r\n";
  await withNote(before, async (app, { note }) => {
    await openNote(app, before);
    assert.ok(!(await exists(app, "[data-testid=unsaved-dot]")), "opening marks nothing unsaved");
    await typeText(app, "second");
    await waitEditor(app, "# Title\n\nfirst line\nsecond");
    await keys(app, "ctrl+s");
    await waitFor(() => readFileSync(note, "utf8") === "# Title\r\n\r\nfirst line\r\nsecond", { what: "the CRLF save" });
    await waitFor(async () => !(await exists(app, "[data-testid=unsaved-dot]")), { what: "the mark to clear" });
    // Typing on across a few outside-change checks (1.5 s apart), then saving again:
    // nothing is asked about a change on disk and the file stays CRLF.
    await typeText(app, " line");
    await sleep(3500);
    await keys(app, "ctrl+s");
    await waitFor(() => readFileSync(note, "utf8") === "# Title\r\n\r\nfirst line\r\nsecond line", { what: "the second save" });
    assert.deepEqual(app.dialogLog().filter((d) => d.kind === "ask"), []);
  }, { name: "crlf.md", dialogs: [] });
});

test("a checkout from the branch picker whose stash comes back with conflicts says so", LIMIT, async () => {
  const dirs = makeDirs();
  const repo = join(dirs.work, "repo");
  const git = makeRepo(repo, { "notes.md": "# Notes\n\nthe line\n" });
  git("checkout", "-q", "dev");
  writeFileSync(join(repo, "notes.md"), "# Notes\n\nthe line on dev\n");
  git("commit", "-q", "-am", "Change the line on dev");
  git("checkout", "-q", "main");
  const note = join(repo, "notes.md");
  writeFileSync(note, "# Notes\n\nthe line as I edited it\n");
  await withApp({ dirs, args: [note], dialogs: [] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=branch-picker]", "main");
    await click(app, "[data-testid=branch-picker]");
    await waitFor(
      () =>
        app.exec(`const b = [...document.querySelectorAll("[data-testid=status-bar] .absolute button")].find((b) => b.textContent.trim() === "dev");
                  b?.setAttribute("data-e2e-branch", "dev");
                  return !!b;`),
      { what: "the branch dev in the picker" },
    );
    await click(app, "[data-e2e-branch=dev]");
    const [told] = await waitFor(() => messages(app, "Checkout").length && messages(app, "Checkout"), { what: "the stash warning" });
    assert.equal(told.options.kind, "warning");
    assert.match(told.message, /conflict/i);
    // The checkout itself went through and the stash is kept, as before.
    assert.equal(git("rev-parse", "--abbrev-ref", "HEAD"), "dev");
    assert.match(readFileSync(note, "utf8"), /^<<<<<<< /m);
    assert.match(git("stash", "list"), /vellora-auto-stash-/);
    assert.deepEqual(messages(app, "Git checkout failed"), []);
  });
});

// Ctrl+Shift+U, the chord GTK's Unicode entry takes, bound to the command palette.
function boundProfile() {
  const dirs = makeDirs();
  writeSettings(dirs, { keybindings: { commandPalette: { key: "u", mod: true, shift: true } } });
  return dirs;
}

async function chordsTypeNothing(app, typed) {
  await keys(app, "ctrl+shift+u");
  await waitFor(() => exists(app, "[cmdk-root]"), { what: "the palette from Ctrl+Shift+U" });
  await keys(app, "Escape");
  await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });
  await waitFocus(app, EDITOR);
  // Chords bound to nothing type nothing either.
  await keys(app, "ctrl+shift+k", "ctrl+shift+1", "ctrl+g");
  await sleep(300);
  assert.equal(await editorText(app), typed);
}

test("Ctrl+Shift+U bound to a command runs it and types nothing into the note", LIMIT, async () => {
  const dirs = boundProfile();
  // A layout with dead keys of its own: the dead key below is a key of the keyboard.
  await withApp({ dirs, dialogs: [], xkb: ["-layout", "us", "-variant", "intl"] }, async (app) => {
    await appReady(app);
    await keys(app, "ctrl+n");
    await waitFocus(app, EDITOR);
    await typeText(app, "abc");
    await waitEditor(app, "abc");
    await chordsTypeNothing(app, "abc");
    // Composing through GTK's own method still works: a dead key and a letter, once a
    // plain key has shown that the editor takes keys again.
    await typeText(app, "d");
    await waitEditor(app, "abcd", "a plain key after the chords");
    await keys(app, "dead_acute", "e");
    await waitEditor(app, "abcdé", "the composed letter");
  });
});

test("typing through an input method for another script still works, and Ctrl+Shift+U still runs its command", LIMIT, async () => {
  const dirs = boundProfile();
  await withApp({ dirs, dialogs: [], env: { GTK_IM_MODULE: "cyrillic_translit" } }, async (app) => {
    await appReady(app);
    await keys(app, "ctrl+n");
    await waitFocus(app, EDITOR);
    // "zh" and "sh" are two keys for one letter: the method composes them.
    await typeText(app, "zhuk shar");
    await waitEditor(app, "жук шар", "the transliterated text");
    await chordsTypeNothing(app, "жук шар");
    await typeText(app, " da");
    await waitEditor(app, "жук шар да", "typing after the chords");
  });
});
