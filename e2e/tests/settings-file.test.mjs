// The settings file is the user's: a start that changes no setting leaves it untouched.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { keys } from "../lib/xinput.mjs";
import { LIMIT, appReady } from "./views-helpers.mjs";

test("a start with nothing changed does not write the settings file", LIMIT, async () => {
  const dirs = makeDirs();
  const file = join(dirs.config, "app.vellora", "settings.json");
  // A first run changes the font size, which writes the file.
  await withApp({ dirs }, async (app) => {
    await appReady(app);
    await keys(app, "ctrl+equal");
    await waitFor(() => existsSync(file) && JSON.parse(readFileSync(file, "utf8")).fontSize === 18, { what: "the settings file" });
  });
  const before = { text: readFileSync(file, "utf8"), mtimeMs: statSync(file).mtimeMs };
  await sleep(50);
  await withApp({ dirs }, async (app) => {
    await appReady(app);
    await waitFor(() => app.exec("return document.readyState === 'complete'"), { what: "the page" });
    // A save would follow 1000 ms after the file was read.
    await sleep(3000);
    assert.equal(readFileSync(file, "utf8"), before.text);
    assert.equal(statSync(file).mtimeMs, before.mtimeMs, "the file was written again");
  });
});
