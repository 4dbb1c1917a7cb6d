// Questions as users meet them, through the real GTK question dialog and real clicks:
// closing several tabs shows each unsaved one while it is asked about; the Cut/Copy/
// Paste menu opens on text fields only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, waitFor, withApp } from "../lib/app.mjs";
import { click, keys, mainWindow, typeText, windowGone } from "../lib/xinput.mjs";
import { LIMIT, appReady, count, texts, waitFocus } from "./views-helpers.mjs";

const EDITOR = "[data-testid=editor-textarea]";
const shownText = (app) => app.exec("return document.querySelector(arguments[0])?.value ?? null", EDITOR);

async function questionWindow(app) {
  return waitFor(async () => (await app.xdotool("search", "--onlyvisible", "--name", "Unsaved Changes").catch(() => "")).trim().split("\n")[0], {
    what: "the unsaved-changes question",
    timeoutMs: 15000,
  });
}

test("Close Others asks about each unsaved untitled tab while that tab is shown", LIMIT, () =>
  withApp({}, async (app) => {
    await appReady(app);
    for (const word of ["one", "two", "three"]) {
      await keys(app, "ctrl+n");
      await waitFocus(app, EDITOR);
      await typeText(app, word);
      await waitFor(async () => (await shownText(app)) === word, { what: `the text ${word}` });
    }
    const tabs = await count(app, "[data-testid=tab]");
    // Right click on the shown tab ("three", the last one) and choose Close Others.
    await app.exec("document.querySelectorAll('[data-testid=tab]')[arguments[0]].setAttribute('data-e2e', 'last')", tabs - 1);
    await click(app, "[data-e2e=last]", { button: 3 });
    await waitFor(
      () => app.exec("const b = [...document.querySelectorAll('[data-testid=tab-menu] button')].find((b) => b.textContent === 'Close Others'); b?.setAttribute('data-e2e', 'others'); return !!b;"),
      { what: "the tab menu" },
    );
    await click(app, "[data-e2e=others]");

    const seen = [];
    for (let i = 0; i < 2; i++) {
      const id = await questionWindow(app);
      seen.push(await shownText(app));
      // No (left of the default Yes): the changes go.
      await app.xdotool("windowfocus", "--sync", id);
      await sleep(200);
      await app.xdotool("key", "Left", "space");
      await waitFor(() => windowGone(app, id), { what: "the question to close" });
    }
    assert.deepEqual(seen, ["one", "two"]);
    await waitFor(async () => (await count(app, "[data-testid=tab]")) === 1, { what: "one tab left" });
    assert.equal(await shownText(app), "three");
    assert.deepEqual(await texts(app, "[data-testid=tab-caption]"), ["Untitled"]);
  }),
);

test("the Cut/Copy/Paste menu opens on text fields, not on check boxes", LIMIT, () =>
  withApp({}, async (app) => {
    await appReady(app);
    await app.exec(`for (const [id, type, top] of [["probe-text", "text", 300], ["probe-box", "checkbox", 360]]) {
        const i = document.createElement("input"); i.id = id; i.type = type;
        Object.assign(i.style, { position: "fixed", left: "300px", top: top + "px", width: "120px", height: "30px", zIndex: "2147483647" });
        document.body.appendChild(i);
      }`);
    const main = await mainWindow(app);
    const popups = async () =>
      (await app.xdotool("search", "--onlyvisible", "--classname", "vellora").catch(() => "")).split("\n").filter((w) => w && w !== main).length;
    const before = await popups();
    const started = Date.now();
    await click(app, "#probe-text", { button: 3 });
    await waitFor(async () => (await popups()) > before, { what: "the menu on a text field" });
    const took = Date.now() - started;
    await keys(app, "Escape");
    await waitFor(async () => (await popups()) === before, { what: "the menu to close" });
    await click(app, "#probe-box", { button: 3 });
    await sleep(Math.max(2000, 3 * took));
    assert.equal(await popups(), before, "no menu on a check box");
  }),
);
