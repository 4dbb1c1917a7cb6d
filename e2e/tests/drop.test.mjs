// Files dropped on the window reach the page's "drag-drop" listener with their paths.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { TOOLS, sleep, waitFor, withApp } from "../lib/app.mjs";

test("a file dropped on the window reaches the page with its path", { timeout: 60000 }, () =>
  withApp({}, async (app) => {
    const files = [join(app.dirs.work, "dropped note.md"), join(app.dirs.work, "second.md")];
    for (const f of files) writeFileSync(f, "# dropped\n");
    await app.execAsync(`const done = arguments[0]; window.__drops = [];
      window.__VELLORA__.listen("drag-drop", (p) => window.__drops.push(p)).then(() => done(true));`);
    await app.spawnTool(join(TOOLS, "vellora_e2e_drag_source"), ["1400", "100", ...files]);
    // Press in the source window, move over the page in steps, release.
    await app.xdotool("mousemove", "1500", "200");
    await sleep(200);
    await app.xdotool("mousedown", "1");
    for (const [x, y] of [[1480, 210], [1400, 250], [1100, 300], [800, 350], [600, 400], [590, 405]]) {
      await app.xdotool("mousemove", String(x), String(y));
      await sleep(80);
    }
    await sleep(300);
    await app.xdotool("mouseup", "1");
    const drops = await waitFor(async () => {
      const d = await app.exec("return window.__drops");
      return d.length ? d : null;
    }, { what: "the drop event" });
    assert.equal(drops.length, 1);
    assert.equal(drops[0].type, "drop");
    assert.deepEqual(drops[0].paths, files);
    assert.equal(typeof drops[0].position.x, "number");
    assert.equal(typeof drops[0].position.y, "number");
    // The page itself did not navigate to the file.
    assert.equal(await app.exec("return location.href"), "vellora://localhost/index.html");
  }),
);
