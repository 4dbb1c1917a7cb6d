// Screenshots of the main views in two themes, for a person to look at
// (build/test-results/screenshots/THEME-VIEW.png).
import { test } from "node:test";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { LIMIT, appReady, click, clickText, exists, makeRepo, openPalette, press, runPaletteEntry, screenshot, typeText, waitFocus, waitText, writeSettings } from "./views-helpers.mjs";

for (const theme of ["vell", "light"]) {
  test(`screenshots of the views in the ${theme} theme`, { timeout: LIMIT.timeout * 2 }, async () => {
    const dirs = makeDirs();
    const repo = join(dirs.work, "notes");
    makeRepo(repo, {
      "Plan.md": "# Plan\n\nThe launch plan for the quarter.\nSee [[Ideas]] and [[Reading]].\n",
      "Ideas.md": "# Ideas\n\nA plan for the garden.\n[[Reading]]\n",
      "Reading.md": "# Reading\n\n- Thinking in systems\n",
    });
    writeFileSync(join(repo, "Plan.md"), "# Plan\n\nThe launch plan for the quarter.\nSee [[Ideas]] and [[Reading]].\n\n## Next\n\nShip the plan.\n");
    mkdirSync(join(repo, "journal"));
    writeFileSync(join(repo, "journal", "Monday.md"), "# Monday\n\n[[Plan]] review.\n");
    const files = ["Plan.md", "Ideas.md", "Reading.md"].map((f) => join(repo, f));
    writeSettings(dirs, { theme });
    await withApp({ dirs, dialogs: [files] }, async (app) => {
      await appReady(app);
      await waitFor(async () => (await app.exec("return document.documentElement.dataset.theme")) === theme, { what: "the theme" });
      await waitFor(() => exists(app, "[data-testid=welcome-screen]"), { what: "the welcome screen" });
      await screenshot(app, `${theme}-welcome-fresh`);

      await press(app, "Control+o");
      await waitText(app, "[data-testid=tab-caption]", "Reading.md");
      await clickText(app, "[data-testid=tab-caption]", "Plan.md");
      await sleep(500);
      await screenshot(app, `${theme}-editor`);

      await openPalette(app);
      await screenshot(app, `${theme}-palette`);
      await typeText(app, "tgl");
      await screenshot(app, `${theme}-palette-filtered`);
      await press(app, "Control+/");
      await waitFor(() => exists(app, "[data-testid=shortcut-help]"), { what: "the sheet" });
      await screenshot(app, `${theme}-shortcut-help`);
      await press(app, "Escape");
      await press(app, "Escape");

      await press(app, "Control+f");
      await waitFocus(app, "[data-testid=find-bar] input");
      await typeText(app, "plan");
      await screenshot(app, `${theme}-find-bar`);
      await press(app, "Escape");

      await runPaletteEntry(app, "Toggle Git Dashboard");
      await waitFor(() => exists(app, "[data-testid=git-history] li"), { what: "the history" });
      await screenshot(app, `${theme}-git-history`);
      await clickText(app, "[data-testid=git-panel] button", "File Diff");
      await waitFor(() => exists(app, "[data-testid=git-diff]"), { what: "the diff" });
      await screenshot(app, `${theme}-git-diff`);

      await runPaletteEntry(app, "Open Git Actions");
      await waitFor(() => exists(app, "[data-testid=changed-files] label"), { what: "the changes" });
      await screenshot(app, `${theme}-git-actions`);
      await clickText(app, "[data-testid=git-actions] button", "Close");

      await click(app, "[data-testid=branch-picker]");
      await screenshot(app, `${theme}-branch-picker`);
      await click(app, "[data-testid=branch-picker]");

      await runPaletteEntry(app, "Open Knowledge Graph");
      await waitFor(() => exists(app, "[data-testid=graph-canvas] canvas"), { what: "the graph" });
      await sleep(2500);
      await screenshot(app, `${theme}-graph`);
      await click(app, "[aria-label='Close graph']");

      await press(app, "Control+Shift+F");
      await waitFocus(app, "[data-testid=global-search-input]");
      await typeText(app, "plan");
      await waitFor(() => exists(app, "[data-testid=search-results]"), { what: "results" });
      await screenshot(app, `${theme}-global-search`);

      await press(app, "Control+,");
      await waitFor(() => exists(app, "[data-testid=settings-view]"), { what: "settings" });
      await screenshot(app, `${theme}-settings-editor`);
      for (const [section, name] of [["Layout & Appearance", "appearance"], ["Git Integration", "git"], ["Keybindings", "keybindings"]]) {
        await clickText(app, "[data-testid=settings-view] nav button", section);
        await sleep(200);
        if (name === "appearance") await click(app, "[data-testid=theme-button]");
        await screenshot(app, `${theme}-settings-${name}`);
        if (name === "appearance") await click(app, "[data-testid=theme-menu-layer]");
      }

      // The welcome screen with recent files: closing the last tab brings it back.
      for (let i = 0; i < 10 && !(await exists(app, "[data-testid=welcome-screen]")); i++) {
        await press(app, "Control+w");
        await sleep(300);
      }
      await waitFor(() => exists(app, "[data-testid=recent-files]"), { what: "the recent files" });
      await screenshot(app, `${theme}-welcome-recent`);
    });
  });
}
