// The application menu: Edit items act on the web view's editing commands; About
// shows the product's about box.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep, waitFor, withApp } from "../lib/app.mjs";

test("Edit > Select All selects the focused field's text; About opens the about box", { timeout: 60000 }, () =>
  withApp({}, async (app) => {
    await app.exec(`const t = document.createElement("textarea"); t.id = "menu-probe"; t.value = "some words here";
      Object.assign(t.style, { position: "fixed", left: "40px", top: "300px", zIndex: "2147483647" });
      document.body.appendChild(t); t.focus(); t.setSelectionRange(2, 2);`);
    // The menu bar sits above the page: "Vellora" first, then "Edit".
    await app.xdotool("mousemove", "80", "12", "click", "1");
    await sleep(400);
    await app.xdotool("key", "Up", "Return");
    await waitFor(async () => {
      const [s, e] = await app.exec(`const t = document.getElementById("menu-probe"); return [t.selectionStart, t.selectionEnd];`);
      return s === 0 && e === "some words here".length;
    }, { what: "the selection" });

    await app.xdotool("mousemove", "25", "12", "click", "1");
    await sleep(400);
    await app.xdotool("key", "Down", "Return");
    const id = await waitFor(async () => (await app.xdotool("search", "--name", "^About").catch(() => "")).trim(), {
      what: "the about box",
    });
    assert.ok(id);
  }),
);
