// When the workspace session is written: closing the window as users do (the window
// manager's close button, the menu's Quit), where the page is asked first and a page
// that never answers does not keep the window open; and before another workspace opens.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { closeRequest, keys, mainWindow, typeText, windowGone } from "../lib/xinput.mjs";
import { LIMIT, appReady, waitFocus, waitText } from "./views-helpers.mjs";

// A workspace with two notes, and the answers for opening it and then both notes.
function workspace() {
  const dirs = makeDirs();
  const folder = join(dirs.work, "ws");
  mkdirSync(folder);
  const file = join(folder, ".vellora");
  writeFileSync(file, JSON.stringify({ name: "ws", folders: [{ path: ".", relativePath: "." }] }, null, 2));
  const notes = ["a.md", "b.md"].map((n) => {
    const p = join(folder, n);
    writeFileSync(p, `# ${n}\n`);
    return p;
  });
  return { dirs, file, notes, dialogs: [file, notes] };
}

async function paletteOpenWorkspace(app) {
  await keys(app, "ctrl+shift+p");
  await waitFocus(app, "[cmdk-input]");
  await typeText(app, "Open Workspace");
  await sleep(300);
  await keys(app, "Return");
}

async function openWorkspaceAndNotes(app) {
  await appReady(app);
  await paletteOpenWorkspace(app);
  await waitFor(async () => (await app.exec("return localStorage.getItem('vellora-recent-workspaces')"))?.includes(".vellora"), {
    what: "the workspace to open",
  });
  await keys(app, "ctrl+o");
  await waitText(app, "[data-testid=tab-caption]", "b.md");
}

const sessionOf = (file) => JSON.parse(readFileSync(file, "utf8")).session;

test("the window manager's close button: the session is in the workspace file afterwards", LIMIT, async () => {
  const { dirs, file, notes, dialogs } = workspace();
  await withApp({ dirs, dialogs }, async (app) => {
    await openWorkspaceAndNotes(app);
    assert.equal(sessionOf(file), undefined, "nothing saved the session yet");
    const id = await mainWindow(app);
    await closeRequest(app);
    await waitFor(() => windowGone(app, id), { what: "the window to close", timeoutMs: 15000 });
    const session = sessionOf(file);
    assert.deepEqual(session?.openFiles?.map((f) => f.path), notes);
    assert.equal(session.activeFileIndex, 1);
  });
});

test("the menu's Quit saves the session too", LIMIT, async () => {
  const { dirs, file, notes, dialogs } = workspace();
  await withApp({ dirs, dialogs }, async (app) => {
    await openWorkspaceAndNotes(app);
    const id = await mainWindow(app);
    // The menu bar sits above the page: "Vellora" first; Quit is its last item.
    await app.xdotool("mousemove", "25", "12", "click", "1");
    await sleep(400);
    await app.xdotool("key", "Up", "Return");
    await waitFor(() => windowGone(app, id), { what: "the window to close", timeoutMs: 15000 });
    assert.deepEqual(sessionOf(file)?.openFiles?.map((f) => f.path), notes);
  });
});

test("a page that never answers the close request: the window closes anyway", LIMIT, () =>
  withApp({}, async (app) => {
    await appReady(app);
    await app.exec("window.__VELLORA__.onCloseRequested(() => new Promise(() => {}))");
    const id = await mainWindow(app);
    const started = Date.now();
    await closeRequest(app);
    await sleep(500);
    assert.equal(await windowGone(app, id), false, "the window waits for the page");
    await waitFor(() => windowGone(app, id), { what: "the window to close after the wait", timeoutMs: 15000 });
    assert.ok(Date.now() - started < 15000);
  }),
);

test("opening another workspace saves the open one's session first, even when the other cannot be read", LIMIT, async () => {
  const { dirs, file, notes, dialogs } = workspace();
  const broken = join(dirs.work, "broken.vellora");
  writeFileSync(broken, "{ not a workspace");
  // The third dialog answers the second Open Workspace; the fourth the failure message.
  await withApp({ dirs, dialogs: [...dialogs, broken, true] }, async (app) => {
    await openWorkspaceAndNotes(app);
    await paletteOpenWorkspace(app);
    await waitFor(() => app.dialogLog().some((d) => d.title === "Failed to open workspace"), { what: "the failure message" });
    assert.deepEqual(sessionOf(file)?.openFiles?.map((f) => f.path), notes);
  });
});
