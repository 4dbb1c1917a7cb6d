// Native dialogs: answered from a script under automation (and logged), and the real GTK
// dialog driven with xdotool.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor, withApp } from "../lib/app.mjs";
import { closeRequest, dialogWindow, keysTo, windowGone } from "../lib/xinput.mjs";

test("dialogs answer from the scripted answers in order and are logged", { timeout: 60000 }, () =>
  withApp({ dialogs: ["/tmp/a.md", ["/x/1.md", "/x/2.md"], null, true, null, false, false, null, true] }, async (app) => {
    const open = { title: "Open File", filters: [{ name: "Markdown", extensions: ["md", "markdown"] }] };
    assert.deepEqual(await app.invoke("plugin:dialog|open", { options: open }), { ok: true, value: "/tmp/a.md" });
    assert.deepEqual(await app.invoke("plugin:dialog|open", { options: { multiple: true } }), {
      ok: true,
      value: ["/x/1.md", "/x/2.md"],
    });
    assert.deepEqual(await app.invoke("plugin:dialog|save", { options: { defaultPath: "/tmp/untitled.md" } }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await app.invoke("plugin:dialog|ask", { message: "Save changes?", title: "Unsaved", kind: "warning" }), {
      ok: true,
      value: true,
    });
    // A question has a third outcome, dismissed, which answers null; No stays false.
    assert.deepEqual(await app.invoke("plugin:dialog|ask", { message: "Save changes?" }), { ok: true, value: null });
    assert.deepEqual(await app.invoke("plugin:dialog|ask", { message: "Save changes?" }), { ok: true, value: false });
    assert.deepEqual(await app.invoke("plugin:dialog|confirm", { message: "Delete?" }), { ok: true, value: false });
    assert.deepEqual(await app.invoke("plugin:dialog|message", { message: "Done", title: "Git", kind: "error" }), {
      ok: true,
      value: null,
    });
    // The page's confirm answers with a promise of the choice; alert returns at once.
    assert.equal(await app.execAsync(`const done = arguments[0]; const p = window.confirm("Really?");
      Promise.resolve(p).then((v) => done(p instanceof Promise && v === true));`), true);
    assert.equal(await app.exec(`return window.alert("Hello") === undefined`), true);
    // No answer left: cancelled.
    assert.deepEqual(await app.invoke("plugin:dialog|open", {}), { ok: true, value: null });
    assert.deepEqual(await app.invoke("plugin:dialog|ask", { message: "And now?" }), { ok: true, value: null });
    await waitFor(() => app.dialogLog().length === 12, { what: "twelve logged dialogs" });
    const log = app.dialogLog();
    assert.deepEqual(log.map((d) => d.kind), ["open", "open", "save", "ask", "ask", "ask", "confirm", "message", "confirm", "message", "open", "ask"]);
    assert.deepEqual(log[0], { kind: "open", title: "Open File", message: null, options: open });
    assert.deepEqual(log[3], { kind: "ask", title: "Unsaved", message: "Save changes?", options: { kind: "warning" } });
    assert.equal(log[9].message, "Hello");
  }),
);

test("the real GTK file dialog, driven with xdotool", { timeout: 90000 }, () =>
  withApp({}, async (app) => {
    const dir = join(app.dirs.work, "picked");
    mkdirSync(dir);
    const file = join(dir, "chosen.md");
    writeFileSync(file, "# chosen\n");
    await app.exec(`window.__answer = undefined;
      window.__VELLORA__.invoke("plugin:dialog|open", { options: { title: "Pick A Note" } })
        .then((v) => (window.__answer = { ok: true, v }), (e) => (window.__answer = { ok: false, e }));`);
    const id = await waitFor(async () => (await app.xdotool("search", "--name", "Pick A Note").catch(() => "")).trim().split("\n")[0], {
      what: "the file dialog",
      timeoutMs: 15000,
    });
    await app.xdotool("windowfocus", "--sync", id);
    await sleep(300);
    await app.xdotool("key", "--clearmodifiers", "ctrl+l");
    await sleep(300);
    await app.xdotool("type", "--delay", "20", file);
    await sleep(300);
    await app.xdotool("key", "Return");
    const answer = await waitFor(() => app.exec("return window.__answer"), { what: "the dialog's answer", timeoutMs: 15000 });
    assert.deepEqual(answer, { ok: true, v: file });

    // A question dialog: Return takes the default answer, Yes.
    await keysTo(app, await askForReal(app, "Question Box"), "Return");
    assert.deepEqual(await waitFor(() => app.exec("return window.__answer"), { what: "the answer" }), { ok: true, v: true });
  }),
);

// Asks a question in the real GTK dialog titled `title`; answers the dialog's window id.
async function askForReal(app, title) {
  await app.exec(`window.__answer = undefined;
    window.__VELLORA__.invoke("plugin:dialog|ask", { message: "Save before closing?", title: arguments[0], kind: "warning" })
      .then((v) => (window.__answer = { ok: true, v }), (e) => (window.__answer = { ok: false, e }));`, title);
  const id = await dialogWindow(app, title);
  await sleep(300);
  return id;
}

test("the real question dialog: Escape and the window's close request answer null, not No", { timeout: 90000 }, () =>
  withApp({}, async (app) => {
    const first = await askForReal(app, "Question One");
    await keysTo(app, first, "Escape");
    assert.deepEqual(await waitFor(() => app.exec("return window.__answer"), { what: "the answer to Escape" }), { ok: true, v: null });
    await waitFor(() => windowGone(app, first), { what: "the dialog to go" });

    const second = await askForReal(app, "Question Two");
    await closeRequest(app, second);
    assert.deepEqual(await waitFor(() => app.exec("return window.__answer"), { what: "the answer to closing" }), { ok: true, v: null });
    await waitFor(() => windowGone(app, second), { what: "the dialog to go" });
  }),
);
