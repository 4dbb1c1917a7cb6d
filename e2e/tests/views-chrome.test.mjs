// The page's chrome in the real window: palette, find bar, themes, a rebound shortcut,
// the welcome screen and the order in which Escape closes overlays.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { ROOT, makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { LIMIT, appReady, click, clickText, count, exists, openPalette, press, runPaletteEntry, texts, typeText, waitFocus, waitText, withNote } from "./views-helpers.mjs";

const visibleItems = (app) => texts(app, "[cmdk-item]");
const headings = (app) => texts(app, "[cmdk-group]:not([hidden]) [cmdk-group-heading]");
const tabCount = (app) => count(app, "[data-testid=tab]");

const NOTE = "# Note\n\nfoo Foo fOO bar foo\n";

function findFile(dir, name) {
  for (const e of readdirSync(dir)) {
    const p = join(dir, e);
    if (statSync(p).isDirectory()) {
      const f = findFile(p, name);
      if (f) return f;
    } else if (e === name) return p;
  }
  return null;
}

test("the palette shows its groups, filters as one types, and runs an entry of each group", LIMIT, async () => {
  await withNote(NOTE, async (app) => {
    await waitText(app, "[data-testid=tab-caption]", "note.md");
    await openPalette(app);
    assert.deepEqual(await headings(app), ["File", "View & UI", "Git", "Workspace", "Preferences"]);
    assert.equal((await visibleItems(app)).length, 18);
    await typeText(app, "tgl");
    await waitFor(async () => (await visibleItems(app)).length === 6, { what: "the filter" });
    assert.ok((await visibleItems(app)).every((t) => t.startsWith("Toggle")));
    await press(app, "Escape");
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });

    const before = await tabCount(app);
    await runPaletteEntry(app, "New File");
    assert.equal(await tabCount(app), before + 1);

    assert.equal(await exists(app, "[data-testid=status-bar]"), true);
    await runPaletteEntry(app, "Toggle Status Bar");
    await waitFor(async () => !(await exists(app, "[data-testid=status-bar]")), { what: "the status bar to hide" });

    await runPaletteEntry(app, "Open Git Actions");
    await waitText(app, "[data-testid=git-actions] h2", "Git Actions");
    await clickText(app, "[data-testid=git-actions] button", "Close");

    await runPaletteEntry(app, "Open Knowledge Graph");
    await waitFor(() => exists(app, "[data-testid=knowledge-graph]"), { what: "the graph" });
    await click(app, "[aria-label='Close graph']");
    await waitFor(async () => !(await exists(app, "[data-testid=knowledge-graph]")), { what: "the graph to close" });

    await runPaletteEntry(app, "Settings");
    await waitFor(() => exists(app, "[data-testid=settings-view]"), { what: "the settings view" });
  }, { dialogs: [] });
});

test("the find bar counts matches case-insensitively and moves between them, wrapping", LIMIT, async () => {
  await withNote(NOTE, async (app) => {
    await waitText(app, "[data-testid=tab-caption]", "note.md");
    await press(app, "Control+f");
    await waitFocus(app, "[data-testid=find-bar] input");
    await typeText(app, "foo");
    await waitText(app, "[data-testid=find-count]", "4 matches");
    const current = () =>
      app.exec("return [...document.querySelectorAll('[data-testid=highlight-layer] mark')].findIndex((m) => m.className.includes('ring-1'))");
    await waitFor(async () => (await current()) === 0, { what: "the first match" });
    for (const [chord, want] of [["Enter", 1], ["ArrowDown", 2], ["Shift+Enter", 1], ["ArrowUp", 0], ["ArrowUp", 3], ["Enter", 0]]) {
      await press(app, chord);
      await waitFor(async () => (await current()) === want, { what: `match ${want} after ${chord}` });
    }
    // Escape hides the bar and keeps the term; Ctrl+F opens it again empty.
    await press(app, "Escape");
    await waitFor(async () => !(await exists(app, "[data-testid=find-bar]")), { what: "the bar to hide" });
    await press(app, "Control+f");
    await waitFocus(app, "[data-testid=find-bar] input");
    assert.equal(await app.exec("return document.querySelector('[data-testid=find-bar] input').value"), "");
    await typeText(app, "zzz");
    await waitText(app, "[data-testid=find-count]", "0 matches");
  });
});

test("switching the theme changes data-theme and the colours, and is stored", LIMIT, async () => {
  const dirs = makeDirs();
  await withApp({ dirs }, async (app) => {
    await appReady(app);
    assert.equal(await app.exec("return document.documentElement.dataset.theme"), "vell");
    await press(app, "Control+,");
    await clickText(app, "[data-testid=settings-view] nav button", "Layout & Appearance");
    await waitText(app, "[data-testid=theme-button]", "Vell (Special)");
    await click(app, "[data-testid=theme-button]");
    await clickText(app, "[data-testid=theme-menu] button", "GitHub Light");
    await waitFor(async () => (await app.exec("return document.documentElement.dataset.theme")) === "light", { what: "data-theme" });
    const look = await app.exec(`const s = getComputedStyle(document.documentElement);
      return { bg: s.getPropertyValue("--color-bg").trim(), accent: s.getPropertyValue("--color-accent-primary").trim(),
               body: getComputedStyle(document.body).backgroundColor, stored: localStorage.getItem("vellora-theme") };`);
    assert.deepEqual(look, { bg: "#ffffff", accent: "#2563eb", body: "rgb(255, 255, 255)", stored: "light" });
    await waitText(app, "[data-testid=theme-button]", "GitHub Light");
    const file = await waitFor(() => {
      const f = findFile(dirs.root, "settings.json");
      return f && JSON.parse(readFileSync(f, "utf8")).theme === "light" ? f : null;
    }, { what: "settings.json with the theme" });
    assert.ok(file);
  });
});

test("a rebound shortcut works and survives a restart", LIMIT, async () => {
  const dirs = makeDirs();
  try {
    await withApp({ dirs }, async (app) => {
      await appReady(app);
      await press(app, "Control+,");
      await clickText(app, "[data-testid=settings-view] nav button", "Keybindings");
      await click(app, "[data-testid=keybinding-newFile] button");
      await waitText(app, "[data-testid=keybinding-newFile] button", "Press keys...");
      await press(app, "Control+Alt+m");
      await waitText(app, "[data-testid=keybinding-newFile] button", "Ctrl + Alt + M");
      const before = await tabCount(app);
      await press(app, "Control+Alt+m");
      await waitFor(async () => (await tabCount(app)) === before + 1, { what: "a new tab from the new shortcut" });
      await press(app, "Control+n");
      await sleep(300);
      assert.equal(await tabCount(app), before + 1, "the old shortcut no longer makes a tab");
      await sleep(1500); // the settings file is written 1000 ms after the change
    });
    await withApp({ dirs }, async (app) => {
      await appReady(app);
      const before = await tabCount(app);
      await press(app, "Control+Alt+m");
      await waitFor(async () => (await tabCount(app)) === before + 1, { what: "a new tab after the restart" });
    });
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
});

test("a fresh profile starts on the welcome screen with its cards", LIMIT, async () => {
  await withApp({}, async (app) => {
    await appReady(app);
    await waitFor(() => exists(app, "[data-testid=welcome-screen]"), { what: "the welcome screen" });
    assert.deepEqual(await texts(app, "[data-testid=quick-start] > *"), [
      "New FileCtrl+N",
      "Open FileCtrl+O",
      "Open Workspace",
      "New Workspace",
      "Settings",
      "Website",
    ]);
    assert.ok((await texts(app, "[data-testid=welcome-screen] div")).includes("No recent files found"));
    const version = /project\(vellora VERSION ([0-9.]+)/.exec(readFileSync(join(ROOT, "CMakeLists.txt"), "utf8"))[1];
    await waitText(app, "[data-testid=version-pill]", `v${version}`);
    assert.equal(await exists(app, "[data-testid=recent-files]"), false);
  });
});

test("Escape closes the shortcut sheet, then the palette, then zen mode, then the find bar", LIMIT, async () => {
  await withNote(NOTE, async (app) => {
    await waitText(app, "[data-testid=tab-caption]", "note.md");
    await openPalette(app);
    await press(app, "Control+/");
    await waitFor(() => exists(app, "[data-testid=shortcut-help]"), { what: "the shortcut sheet" });
    await press(app, "Escape");
    await waitFor(async () => !(await exists(app, "[data-testid=shortcut-help]")), { what: "the sheet to close" });
    assert.equal(await exists(app, "[cmdk-root]"), true, "the palette stays open");
    await press(app, "Escape");
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });

    await press(app, "Control+f");
    await waitFor(() => exists(app, "[data-testid=find-bar]"), { what: "the find bar" });
    await press(app, "Control+Alt+z");
    await waitFor(async () => !(await exists(app, "[data-testid=tab-bar]")), { what: "zen mode" });
    assert.equal(await exists(app, "[data-testid=find-bar]"), false, "zen hides the find bar");
    await press(app, "Escape");
    await waitFor(() => exists(app, "[data-testid=tab-bar]"), { what: "zen mode to end" });
    assert.equal(await exists(app, "[data-testid=find-bar]"), true);
    await press(app, "Escape");
    await waitFor(async () => !(await exists(app, "[data-testid=find-bar]")), { what: "the find bar to hide" });
  });
});
