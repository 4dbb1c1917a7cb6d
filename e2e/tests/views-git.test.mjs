// The Git side of the page against real repositories: changes and tab letters, commit of a
// selected file, the branch picker, a failed checkout's dialog, history and file diff.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { LIMIT, appReady, click, clickText, count, makeRepo, press, runPaletteEntry, texts, typeText, waitText } from "./views-helpers.mjs";

function fixture() {
  const dirs = makeDirs();
  const repo = join(dirs.work, "repo");
  const git = makeRepo(repo, { "notes.md": "# Notes\n\nfirst line\n", "ideas.md": "# Ideas\n", "logo.png": "png" });
  git("branch", "gone");
  writeFileSync(join(repo, "notes.md"), "# Notes\n\nfirst line\nsecond line\n");
  writeFileSync(join(repo, "ideas.md"), "# Ideas\n\nmore\n");
  writeFileSync(join(repo, "logo.png"), "changed");
  return { dirs, repo, git, note: join(repo, "notes.md") };
}

const tabTexts = (app) => texts(app, "[data-testid=tab]");

test("Git: the changes of a repository, a commit of one selected file, and its tab letter", LIMIT, async () => {
  const { dirs, repo, git, note } = fixture();
  await withApp({ dirs, args: [note], dialogs: [] }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await tabTexts(app)).includes("notes.mdM"), { what: "the M letter on the notes tab" });
    await waitText(app, "[data-testid=branch-picker]", "main");

    await runPaletteEntry(app, "Open Git Actions");
    await waitFor(() => count(app, "[data-testid=changed-files] label"), { what: "the changed files" });
    // The repository's folder as the user knows it, no trailing "/".
    assert.equal(await app.exec("return document.querySelector('[role=dialog] h2').nextElementSibling.textContent"), repo);
    // Only Markdown and text files are listed, all selected.
    assert.deepEqual((await texts(app, "[data-testid=changed-files] label")).sort(), ["modifiedideas.md", "modifiednotes.md"]);
    assert.equal(await app.exec("return [...document.querySelectorAll('[data-testid=changed-files] input')].every((b) => b.checked)"), true);

    // Untick ideas.md, write a message and commit notes.md alone.
    await app.exec(`[...document.querySelectorAll('[data-testid=changed-files] label')]
      .find((l) => l.textContent.includes('ideas.md')).querySelector('input').click()`);
    await click(app, "[data-testid=commit-message]");
    await typeText(app, "  Add the second line  ");
    await waitText(app, "[data-testid=commit-button]", "Commit Selected (1)");
    await click(app, "[data-testid=commit-button]");

    await waitFor(async () => (await count(app, "[data-testid=git-actions]")) === 0, { what: "the dialog to close" });
    await waitFor(async () => (await tabTexts(app)).includes("notes.md"), { what: "the letter to clear" });
    assert.equal(git("log", "-1", "--format=%s"), "Add the second line");
    assert.equal(git("show", "--name-only", "--format=", "HEAD"), "notes.md");
    assert.match(git("status", "--porcelain"), /M ideas\.md/);
  });
});

test("Git: the branch picker switches branch; a failed checkout shows its error dialog", LIMIT, async () => {
  const { dirs, git, note } = fixture();
  await withApp({ dirs, args: [note], dialogs: [] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=branch-picker]", "main");
    await click(app, "[data-testid=branch-picker]");
    assert.deepEqual(await texts(app, "[data-testid=status-bar] .absolute button"), ["dev", "gone", "main"]);
    await clickText(app, "[data-testid=status-bar] .absolute button", "dev");
    await waitText(app, "[data-testid=branch-picker]", "dev");
    assert.equal(git("rev-parse", "--abbrev-ref", "HEAD"), "dev");
    // The local change came back after the automatic stash.
    assert.match(git("status", "--porcelain"), /M notes\.md/);

    // A branch removed behind the page's back cannot be checked out.
    git("branch", "-D", "gone");
    await click(app, "[data-testid=branch-picker]");
    await clickText(app, "[data-testid=status-bar] .absolute button", "gone");
    const dialog = await waitFor(() => app.dialogLog().find((d) => d.title === "Git checkout failed"), { what: "the checkout dialog" });
    assert.equal(dialog.kind, "message");
    assert.equal(dialog.options.kind, "error");
    assert.match(dialog.message, /gone/);
    assert.equal(git("rev-parse", "--abbrev-ref", "HEAD"), "dev");
    // The error stays for the actions dialog after the refresh that follows.
    await sleep(300);
    await runPaletteEntry(app, "Open Git Actions");
    await waitFor(async () => (await texts(app, "[data-testid=git-error]"))[0] === dialog.message, { what: "the error in the dialog" });
  });
});

test("Git panel: History lists the commits and File Diff the changed lines", LIMIT, async () => {
  const { dirs, git, note } = fixture();
  writeFileSync(join(dirs.work, "repo", "extra.md"), "x\n");
  git("add", "extra.md");
  git("commit", "-q", "-m", "Add extra");
  await withApp({ dirs, args: [note], dialogs: [] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=branch-picker]", "main");
    await runPaletteEntry(app, "Toggle Git Dashboard");
    await waitFor(() => count(app, "[data-testid=git-history] li"), { what: "the history" });
    const cards = await texts(app, "[data-testid=git-history] li");
    assert.equal(cards.length, 2);
    assert.match(cards[0], /Add extra/);
    assert.match(cards[1], /Initial notes/);
    assert.match(cards[0], new RegExp(git("rev-parse", "--short=7", "HEAD")));

    await clickText(app, "[data-testid=git-panel] button", "File Diff");
    await waitFor(() => count(app, "[data-testid=git-diff] [data-kind=added]"), { what: "the diff" });
    const added = await texts(app, "[data-testid=git-diff] [data-kind=added]");
    const removed = await texts(app, "[data-testid=git-diff] [data-kind=removed]");
    assert.ok(added.includes("+second line"), JSON.stringify(added));
    assert.ok(added.some((l) => l.startsWith("+++")), "the +++ header is coloured as added");
    assert.ok(removed.some((l) => l.startsWith("---")), "the --- header is coloured as removed");
    assert.ok((await count(app, "[data-testid=git-diff] [data-kind=hunk]")) >= 1);
  });
});

test("Git without the system git program: the page falls back to the built-in provider and still commits", LIMIT, async () => {
  const { dirs, git, note } = fixture();
  // A search path that holds the driver but no git.
  const bin = join(dirs.root, "bin");
  mkdirSync(bin);
  symlinkSync(execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { encoding: "utf8" }).trim(), join(bin, "WebKitWebDriver"));
  await withApp({ dirs, args: [note], dialogs: [], env: { PATH: bin } }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await texts(app, "[data-testid=tab]")).includes("notes.mdM"), { what: "the M letter" });
    await waitFor(async () => (await app.exec("return localStorage.getItem('vellora-git-provider')")) === "builtin", {
      what: "the provider to fall back",
    });
    await press(app, "Control+,");
    await clickText(app, "[data-testid=settings-view] nav button", "Git Integration");
    const lines = await waitFor(async () => {
      const t = await texts(app, "[data-testid=git-capabilities] > div");
      return t.some((l) => l.startsWith("Active provider: builtin")) ? t : null;
    }, { what: "the capability lines" });
    assert.equal(lines[0], "System git: not found in PATH");
    assert.equal(lines[1], "Built-in git: available");
    assert.ok(lines.includes("System Git is disabled because it was not detected in PATH. Vellora will use the built-in Git client."));
    assert.equal(await app.exec("return document.querySelector('[data-testid=provider-switch]').disabled"), true);

    await clickText(app, "[data-testid=tab-caption]", "notes.md");
    await runPaletteEntry(app, "Open Git Actions");
    await waitFor(() => count(app, "[data-testid=changed-files] label"), { what: "the changed files" });
    await click(app, "[data-testid=commit-message]");
    await typeText(app, "Built-in commit");
    await click(app, "[data-testid=commit-button]");
    await waitFor(async () => (await count(app, "[data-testid=git-actions]")) === 0, { what: "the dialog to close" });
    assert.equal(git("log", "-1", "--format=%s %an"), "Built-in commit Vellora");
  });
});
