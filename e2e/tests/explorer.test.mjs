// The explorer of a file inside a Git repository, opened without a workspace, driven
// with real pointer clicks: the root shows open, folders stay open across a switch to
// the outline, and a new file at the root has one path in the tree and in its tab.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { click, keys, typeText } from "../lib/xinput.mjs";
import { LIMIT, appReady, count, exists, makeRepo, texts, waitFocus, waitText, writeSettings } from "./views-helpers.mjs";

const fileRows = (app) => texts(app, "[data-testid=explorer] [data-testid=explorer-file]");
const tabPaths = (app) => app.exec("return [...document.querySelectorAll('[data-testid=tab]')].map((t) => t.title)");

test("the explorer of a repository: root open, folders kept open across the outline, a new root file opened once", LIMIT, async () => {
  const dirs = makeDirs();
  const repo = join(dirs.work, "repo");
  makeRepo(repo, { "top.md": "# Top\n", "sub/inner.md": "# Inner\n" });
  writeSettings(dirs, { tocVisible: true });
  await withApp({ dirs, args: [join(repo, "top.md")] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=tab-caption]", "top.md");
    await click(app, "[data-testid=sidebar-tab-explorer]");
    // The root row is the repository, open, with the shown file marked.
    await waitText(app, "[data-testid=explorer-root]", "repo");
    await waitFor(async () => (await fileRows(app)).includes("top.md"), { what: "the root's files" });
    assert.equal(await exists(app, "[data-testid=explorer-file].bg-accent\\/20[title='top.md']"), true, "the shown file is marked");

    // A folder opened by a click stays open after a trip to the outline.
    await app.exec(`[...document.querySelectorAll("[data-testid=explorer-folder]")].find((e) => e.textContent.trim() === "sub").setAttribute("data-e2e", "sub")`);
    await click(app, "[data-e2e=sub]");
    await waitFor(async () => (await fileRows(app)).includes("inner.md"), { what: "the folder's files" });
    await click(app, "[data-testid=sidebar-tab-toc]");
    await waitFor(() => exists(app, "[data-testid=outline]"), { what: "the outline" });
    await click(app, "[data-testid=sidebar-tab-explorer]");
    await waitFor(async () => (await fileRows(app)).includes("inner.md"), { what: "the folder still open", timeoutMs: 3000 });

    // New File at the root: one path, marked in the tree, and a click on it opens no second tab.
    await click(app, "[data-testid=explorer] [title='New File']");
    await waitFocus(app, "[data-testid=explorer-edit]");
    await typeText(app, "fresh");
    await keys(app, "Return");
    await waitFor(() => existsSync(join(repo, "fresh.md")), { what: "fresh.md on disk" });
    await waitText(app, "[data-testid=tab-caption]", "fresh.md");
    assert.ok((await tabPaths(app)).includes(join(repo, "fresh.md")), JSON.stringify(await tabPaths(app)));
    await waitFor(() => exists(app, "[data-testid=explorer-file].bg-accent\\/20[title='fresh.md']"), { what: "the new file marked" });
    const tabs = await count(app, "[data-testid=tab]");
    await click(app, "[data-testid=explorer-file][title='fresh.md']");
    await sleep(500);
    assert.equal(await count(app, "[data-testid=tab]"), tabs, "no second tab of the same file");
  });
});
