// Global search over the recent files, and the knowledge graph of a folder of linked notes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { decodePng } from "../lib/png.mjs";
import { LIMIT, appReady, clickAt, count, lineOfCaret, press, runPaletteEntry, texts, typeText, waitFocus, waitText } from "./views-helpers.mjs";

test("global search finds a phrase in two recent files, with line badges, and Enter opens the hit at its line", LIMIT, async () => {
  const dirs = makeDirs();
  const notes = join(dirs.work, "notes");
  mkdirSync(notes);
  const a = join(notes, "alpha.md");
  const b = join(notes, "beta.md");
  writeFileSync(a, "# Alpha\n\nnothing here\nthe blue whale sings\n");
  writeFileSync(b, "# Beta\nthe Blue Whale again\n\n\n\nlast\n");
  // The open dialog answers both files, which makes them the recent files.
  await withApp({ dirs, dialogs: [[a, b]] }, async (app) => {
    await appReady(app);
    await press(app, "Control+o");
    await waitFor(async () => (await texts(app, "[data-testid=tab-caption]")).includes("beta.md"), { what: "both files open" });

    await press(app, "Control+Shift+F");
    await waitFocus(app, "[data-testid=global-search-input]");
    await typeText(app, "b");
    await waitText(app, "[data-testid=global-search]", (t) => t[0].includes("Type at least 2 characters"));
    await typeText(app, "lue whale");
    await waitText(app, "[data-testid=result-count]", "2 results");
    const badges = await texts(app, "[data-testid=line-badge]");
    assert.deepEqual(badges.sort(), ["Line 2", "Line 4"]);
    const first = await app.exec("return document.querySelector('[data-testid=search-results] button').textContent");
    const [path, line] = first.includes("alpha.md") ? [a, 3] : [b, 1];

    await press(app, "Enter");
    await waitFor(async () => (await texts(app, "[data-testid=tab][data-active=true] [data-testid=tab-caption]"))[0] === path.split("/").pop(), {
      what: "the hit's file to be shown",
    });
    await waitFor(async () => (await lineOfCaret(app)) === line, { what: `the caret on line ${line + 1}` });
    // The search tab stays open behind it.
    assert.ok((await texts(app, "[data-testid=tab-caption]")).includes("Search"));
  });
});

test("the knowledge graph of linked notes shows its counts and a click opens a note", LIMIT, async () => {
  const dirs = makeDirs();
  const notes = join(dirs.work, "graph");
  mkdirSync(notes);
  writeFileSync(join(notes, "Index.md"), "# Index\n[[Plan]] and [[Ideas]] and [[Draft]]\n");
  writeFileSync(join(notes, "Plan.md"), "# Plan\n[[Ideas]]\n");
  writeFileSync(join(notes, "Ideas.md"), "# Ideas\n");
  // A wikilink that resolves to a file which is no note.
  writeFileSync(join(notes, "Draft.txt"), "not a note\n");
  await withApp({ dirs, args: [join(notes, "Index.md")] }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await texts(app, "[data-testid=tab-caption]")).includes("Index.md"), { what: "Index.md open" });
    await runPaletteEntry(app, "Open Knowledge Graph");
    await waitFor(() => count(app, "[data-testid=graph-canvas] canvas"), { what: "the graph canvas" });
    // Three notes; the link to Draft.txt, which is no note, is not drawn.
    await waitText(app, "[data-testid=graph-summary]", "3 nodes connected by 3 links");

    // Find a grey node on the canvas once the layout has settled, and click it.
    await waitFor(() => app.exec("return document.querySelector('[data-testid=graph-canvas]')?.dataset.layout === 'settled'"), { timeoutMs: 30000, what: "the layout to settle" });
    await sleep(300);
    // What the window shows (a canvas read back from the page may lag behind its display);
    // a snapshot taken while the page is busy may miss the overlay, so look a few times.
    const greyNode = (shot) => {
      const { width, height, rgba } = shot;
      let sx = 0, sy = 0, n = 0;
      for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        if (rgba[i] === 0x71 && rgba[i + 1] === 0x71 && rgba[i + 2] === 0x7a && rgba[i + 3] === 255) {
          if (n === 0 || (Math.abs(x - sx / n) < 12 && Math.abs(y - sy / n) < 12)) { sx += x; sy += y; n++; }
        }
      }
      return n ? { x: sx / n, y: sy / n } : null;
    };
    let spot = null;
    for (let tries = 0; tries < 10 && !spot; tries++) {
      if (tries) await sleep(500);
      spot = greyNode(decodePng(Buffer.from(await app.session.screenshot(), "base64")));
    }
    assert.ok(spot, "a grey node is drawn");
    const before = await texts(app, "[data-testid=tab-caption]");
    await clickAt(app, spot.x, spot.y);
    await waitFor(async () => (await count(app, "[data-testid=knowledge-graph]")) === 0, { what: "the overlay to close" });
    const after = await texts(app, "[data-testid=tab-caption]");
    const opened = after.filter((t) => !before.includes(t));
    assert.equal(opened.length, 1, JSON.stringify(after));
    assert.ok(["Plan.md", "Ideas.md"].includes(opened[0]));
    assert.equal((await texts(app, "[data-testid=tab][data-active=true] [data-testid=tab-caption]"))[0], opened[0]);
  });
});
