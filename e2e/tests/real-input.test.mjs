// The keyboard and the pointer as a user's hands reach them: real X key presses and
// clicks (xdotool) in the real window, which send what WebKitGTK really delivers.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { click, keyDown, keys, keyUp, typeText } from "../lib/xinput.mjs";
import { LIMIT, appReady, count, exists, makeRepo, texts, waitFocus, waitText, writeSettings } from "./views-helpers.mjs";
import { NOTE_END } from "../lib/heavyNotes.mjs";
import { WATCH_READY, openWatched } from "../lib/openProbe.mjs";

const EDITOR = "[data-testid=editor-textarea]";
const editorText = (app) => app.exec("return document.querySelector(arguments[0])?.value ?? null", EDITOR);
const activeTab = (app) => app.exec("return [...document.querySelectorAll('[data-testid=tab]')].findIndex((t) => t.dataset.active === 'true')");

function notes(names) {
  const dirs = makeDirs();
  const paths = names.map((n) => {
    const p = join(dirs.work, n);
    writeFileSync(p, `# ${n}\n`);
    return p;
  });
  return { dirs, paths };
}

test("Tab and Shift+Tab indent and outdent in the editor, which keeps the focus; Ctrl+Z and Ctrl+Shift+Z", LIMIT, () =>
  withApp({}, async (app) => {
    await appReady(app);
    await keys(app, "ctrl+n");
    await waitFocus(app, EDITOR);
    await typeText(app, "item");
    await waitFor(async () => (await editorText(app)) === "item", { what: "the typed text" });
    await keys(app, "Home", "Tab");
    await waitFor(async () => (await editorText(app)) === "    item", { what: "the indent" });
    await keys(app, "shift+Tab");
    await waitFor(async () => (await editorText(app)) === "item", { what: "the outdent" });
    await waitFocus(app, EDITOR);

    await keys(app, "ctrl+z");
    await waitFor(async () => (await editorText(app)) === "    item", { what: "undo of the outdent" });
    await keys(app, "ctrl+shift+z");
    await waitFor(async () => (await editorText(app)) === "item", { what: "redo of the outdent" });
  }),
);

test("Super+[ and Super+] switch tabs, Super+Alt+Z toggles zen mode", LIMIT, async () => {
  const { dirs, paths } = notes(["a.md", "b.md", "c.md"]);
  await withApp({ dirs, args: [paths[0]] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=tab-caption]", "a.md");
    const before = await count(app, "[data-testid=tab]");
    await keys(app, "ctrl+n", "ctrl+n");
    await waitFor(async () => (await count(app, "[data-testid=tab]")) === before + 2, { what: "two new tabs" });
    const n = before + 2;
    const start = await activeTab(app);
    assert.equal(start, n - 1);
    await keys(app, "super+bracketleft");
    await waitFor(async () => (await activeTab(app)) === n - 2, { what: "the previous tab" });
    await keys(app, "super+bracketright", "super+bracketright");
    await waitFor(async () => (await activeTab(app)) === 0, { what: "the next tab, wrapping around" });

    await keys(app, "super+alt+z");
    await waitFor(async () => !(await exists(app, "[data-testid=tab-bar]")), { what: "zen mode" });
    await keys(app, "super+alt+z");
    await waitFor(() => exists(app, "[data-testid=tab-bar]"), { what: "zen mode to end" });
  });
});

async function paletteAndSheet(app) {
  await keys(app, "ctrl+shift+p");
  await waitFor(() => exists(app, "[cmdk-root]"), { what: "the palette" });
  await keys(app, "ctrl+slash");
  await waitFor(() => exists(app, "[data-testid=shortcut-help]"), { what: "the shortcut sheet" });
}

test("Escape closes the shortcut sheet before the palette; the sheet's close button works over the palette", LIMIT, () =>
  withApp({}, async (app) => {
    await appReady(app);
    await paletteAndSheet(app);
    await keys(app, "Escape");
    await waitFor(async () => !(await exists(app, "[data-testid=shortcut-help]")), { what: "the sheet to close" });
    await sleep(200);
    assert.equal(await exists(app, "[cmdk-root]"), true, "Escape closes only the sheet");
    await keys(app, "Escape");
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });

    // With both open, a click on the sheet's close button closes the sheet, not the palette.
    await paletteAndSheet(app);
    await click(app, "[data-testid=shortcut-help] button[aria-label=Close]");
    await waitFor(async () => !(await exists(app, "[data-testid=shortcut-help]")), { what: "the click to close the sheet" });
    await sleep(200);
    assert.equal(await exists(app, "[cmdk-root]"), true, "the palette stays open");
  }),
);

test("a binding with the Windows key: the key helper's Win row while Super is held, the binding runs, the recorder takes Super", LIMIT, async () => {
  const dirs = makeDirs();
  writeSettings(dirs, { keyHelperEnabled: true, keybindings: { toggleStatusBar: { key: "j", mod: false, meta: true } } });
  await withApp({ dirs }, async (app) => {
    await appReady(app);
    await keys(app, "ctrl+n");
    await waitFocus(app, EDITOR);
    await waitFor(async () => (await app.exec("return localStorage.getItem('vellora-keybindings')"))?.includes('"meta":true'), {
      what: "the settings file's binding",
    });
    const statusBar = () => exists(app, "[data-testid=status-bar]");
    const shown = await statusBar();
    await keyDown(app, "Super_L");
    try {
      await waitText(app, "[data-testid=key-helper] div", (t) => t.some((r) => r.includes("Toggle Status Bar") && r.includes("Win + J")), "the Win row");
    } finally {
      await keyUp(app, "Super_L");
    }
    await waitFor(async () => !(await exists(app, "[data-testid=key-helper]")), { what: "the key helper to go" });
    await keys(app, "super+j");
    await waitFor(async () => (await statusBar()) !== shown, { what: "Super+J to toggle the status bar" });

    await keys(app, "ctrl+comma");
    await waitFor(() => exists(app, "[data-testid=settings-view]"), { what: "the settings" });
    await waitFor(async () => {
      const b = await app.exec(`const b = [...document.querySelectorAll("[data-testid=settings-view] button")].find((x) => x.textContent.trim() === "Keybindings"); b?.click(); return !!b;`);
      return b && exists(app, "[data-testid=keybinding-newFile]");
    }, { what: "the keybindings section" });
    await click(app, "[data-testid=keybinding-newFile] button");
    await waitText(app, "[data-testid=keybinding-newFile] button", "Press keys...");
    await keys(app, "super+k");
    await waitText(app, "[data-testid=keybinding-newFile] button", "Win + K");
    const stored = JSON.parse(await app.exec("return localStorage.getItem('vellora-keybindings')"));
    assert.deepEqual(stored.newFile, { key: "k", mod: false, meta: true });
  });
});

// A long note opened from the dialog: its first screens are drawn before the rest is in
// (the text area lays out all of its text whenever it is set), keys typed as soon as they
// show land at the caret and stay through the second step, and what is saved is exactly
// the note with them. The counts and the outline are the whole note's.
test("a long note opened with Ctrl+O takes keys at once; nothing typed is lost and the whole note is saved", LIMIT, async () => {
  const dirs = makeDirs();
  const note = join(dirs.work, "long.md");
  const lines = [];
  for (let i = 0; lines.join("\n").length < 700000; i++) lines.push(i % 50 === 0 ? `## Part ${i / 50}` : `Line ${i} of a long note, with words enough to wrap once or twice in a narrow pane.`);
  const text = lines.join("\n") + "\nThe end.\n";
  writeFileSync(note, text);
  await withApp({ dirs, dialogs: [[note]] }, async (app) => {
    await appReady(app);
    // whatever is typed may be in before the first frame shows it
    await app.exec(`const [n] = arguments; const seen = (window.__seen = { partial: false, whole: false });
      const check = () => { const ta = document.querySelector("[data-testid=editor-textarea]");
        if (ta && ta.value.length > 1000 && ta.value.length < n) seen.partial = true;
        if (ta && ta.value.length >= n) seen.whole = true; else requestAnimationFrame(check); };
      requestAnimationFrame(check); return true;`, text.length);
    await keys(app, "ctrl+o");
    await waitFor(() => app.exec("return document.querySelector(arguments[0])?.value.startsWith(arguments[1]) ?? false", EDITOR, text.slice(0, 2000)), {
      what: "the note's first screens",
    });
    await waitFocus(app, EDITOR);
    await typeText(app, "Typed ");
    const want = "Typed " + text;
    await waitFor(async () => (await editorText(app)) === want, { what: "the whole note with the typed words", timeoutMs: 30000 });
    assert.deepEqual(await app.exec("return window.__seen"), { partial: true, whole: true });
    assert.equal(await app.exec("return document.querySelector(arguments[0]).selectionStart", EDITOR), "Typed ".length);

    await keys(app, "ctrl+s");
    await waitFor(() => readFileSync(note, "utf8") === want, { what: "the saved note", timeoutMs: 30000 });
    const words = want.trim().split(/\s+/).length;
    await waitText(app, "[data-testid=count-words]", `${words} Words`, "the word count of the whole note");
    await waitText(app, "[data-testid=count-lines]", `${want.trim().split("\n").length} Lines`, "the line count of the whole note");
  });
});

// Ctrl+End and a character pressed as soon as the editor has the focus, while a long note
// may still be between its two steps: the character lands at the note's end, not at the
// end of its first screens. The rest of a note of many lines goes in whole; that of a
// note whose long line comes after its first screen is typed in, in parts.
const LONG_LINE_NOTE = "# A matrix\n\nSome text before.\n\n$$\\begin{pmatrix}" + Array.from({ length: 90 }, (_, r) => Array.from({ length: 90 }, (_, c) => String((r + c) % 97)).join(" & ")).join(" \\\\ ") + `\\end{pmatrix}$$\n\n${NOTE_END}\n`;
for (const [name, text] of [
  ["a long note", Array.from({ length: 9000 }, (_, i) => `Line ${i} of a long note, with words enough to wrap once or twice.`).join("\n") + `\n\n${NOTE_END}\n`],
  ["a note with a line of 40 KB", LONG_LINE_NOTE],
]) {
  test(`${name} opened from the command line: Ctrl+End and a key pressed at once land at the note's end`, LIMIT, async () => {
    const dirs = makeDirs();
    const note = join(dirs.work, "long.md");
    writeFileSync(note, text);
    await withApp({ dirs, args: [note], ready: WATCH_READY, timeoutMs: 60000 }, async (app) => {
      await openWatched(app, { end: NOTE_END, timeoutMs: 60000, settleMs: 500 });
      await waitFor(async () => (await editorText(app)).length === text.length + 1, { what: "the typed key in the editor", timeoutMs: 30000 });
      assert.equal(await editorText(app), text + "q");
    });
  });
}

// The editor's text sizes seen by each frame until it holds arguments[0] characters.
const SIZES_SEEN = `const seen = (window.__seen = { sizes: [] });
  const check = () => { const ta = document.querySelector("[data-testid=editor-textarea]");
    if (ta && !seen.sizes.includes(ta.value.length)) seen.sizes.push(ta.value.length);
    if (!ta || ta.value.length < arguments[0]) requestAnimationFrame(check); };
  requestAnimationFrame(check); return true;`;

// The long line typed in after the first screen: keys typed meanwhile land at the caret and
// are the only change the note has; the parts are no edit of the user's (no unsaved mark
// without keys, nothing for Ctrl+Z to take back), and the view stays at the note's top.
test("a note with a long line opened from the command line: the line is typed in while keys land at the caret, and is no edit", LIMIT, async () => {
  const dirs = makeDirs();
  const note = join(dirs.work, "line.md");
  writeFileSync(note, LONG_LINE_NOTE);
  await withApp({ dirs, args: [note], ready: WATCH_READY, timeoutMs: 60000 }, async (app) => {
    await app.exec(SIZES_SEEN, LONG_LINE_NOTE.length);
    await waitFocus(app, EDITOR);
    await waitFor(() => app.exec("return document.querySelector(arguments[0]).value.length > 0", EDITOR), { what: "the first screen" });
    await waitFor(async () => (await editorText(app)) === LONG_LINE_NOTE, { what: "the whole note", timeoutMs: 30000 });
    const sizes = await app.exec("return window.__seen.sizes");
    assert.ok(sizes.some((n) => n > 100 && n < LONG_LINE_NOTE.length), `a part shown between the first screen and the whole note: ${sizes}`);
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), false);
    assert.deepEqual(await app.exec("const ta = document.querySelector(arguments[0]); return [ta.selectionStart, ta.selectionEnd, ta.scrollTop]", EDITOR), [0, 0, 0]);
    await keys(app, "ctrl+z");
    await sleep(300);
    assert.equal(await editorText(app), LONG_LINE_NOTE);
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), false);
  });

  // Keys typed as soon as the editor takes them, while the line is coming in.
  const dirs2 = makeDirs();
  const note2 = join(dirs2.work, "line.md");
  writeFileSync(note2, LONG_LINE_NOTE);
  await withApp({ dirs: dirs2, args: [note2], ready: WATCH_READY, timeoutMs: 60000 }, async (app) => {
    await waitFocus(app, EDITOR);
    await waitFor(() => app.exec("return document.querySelector(arguments[0]).value.length > 0", EDITOR), { what: "the first screen" });
    await typeText(app, "Typed ");
    const want = "Typed " + LONG_LINE_NOTE;
    await waitFor(async () => (await editorText(app)) === want, { what: "the whole note with the typed words", timeoutMs: 30000 });
    assert.equal(await app.exec("return document.querySelector(arguments[0]).selectionStart", EDITOR), "Typed ".length);
    await keys(app, "ctrl+s");
    await waitFor(() => readFileSync(note2, "utf8") === want, { what: "the saved note", timeoutMs: 30000 });
  });

  // Opened by a click in the file tree, which takes the focus until the open gives it to
  // the editor: the line is typed in all the same.
  const dirs3 = makeDirs();
  const repo = join(dirs3.work, "repo");
  makeRepo(repo, { "top.md": "# Top\n", "line.md": LONG_LINE_NOTE });
  await withApp({ dirs: dirs3, args: [join(repo, "top.md")] }, async (app) => {
    await appReady(app);
    await click(app, "[data-testid=sidebar-tab-explorer]");
    await waitFor(() => exists(app, "[data-testid=explorer-file][title='line.md']"), { what: "the note in the tree" });
    await app.exec(SIZES_SEEN, LONG_LINE_NOTE.length);
    await click(app, "[data-testid=explorer-file][title='line.md']");
    await waitFor(async () => (await editorText(app)) === LONG_LINE_NOTE, { what: "the whole note", timeoutMs: 30000 });
    const sizes = await app.exec("return window.__seen.sizes");
    assert.ok(sizes.some((n) => n > 100 && n < LONG_LINE_NOTE.length), `a part shown between the first screen and the whole note: ${sizes}`);
    assert.equal(await exists(app, "[data-testid=unsaved-dot]"), false);
  });
});
