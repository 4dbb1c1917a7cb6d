// The first screen loads only the entry script; the palette, settings, the shortcut sheet,
// global search, the graph, the Git views, math and the HTML cleaner load on first use,
// from the page's own store under its policy, and the first use loses no key and shows
// no blank view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, waitFor, withApp } from "../lib/app.mjs";
import { burst, keys, typeText } from "../lib/xinput.mjs";
import { LIMIT, appReady, exists, screenshot, waitFocus } from "./views-helpers.mjs";

const EDITOR = "[data-testid=editor-textarea]";
const LAZY = ["CommandPalette", "SettingsView", "ShortcutHelp", "GlobalSearchView", "KnowledgeGraphView", "GitPanel", "GitActionsDialog", "UpdateDialog", "mathSlices", "sanitize"];
// The page's entry script, and every script it names (its chunks and theirs), each fetched
// from the store as the page would: status, content policy, whether it is the file itself.
const FETCH_SCRIPTS = String.raw`const done = arguments[arguments.length - 1];
  (async () => {
    const page = await fetch("/index.html");
    const entry = new URL(document.querySelector("script[type=module]").src);
    const seen = {};
    let entryText = "";
    const visit = async (url) => {
      if (seen[url.pathname]) return;
      const r = await fetch(url);
      const text = await r.text();
      if (url.pathname === entry.pathname) entryText = text;
      // A path the store lacks is answered with the page itself.
      seen[url.pathname] = { status: r.status, page: /^<!doctype html>/i.test(text), policy: r.headers.get("content-security-policy"), size: text.length };
      for (const m of text.matchAll(/["'\x60]\.\/([\w.-]+\.(?:js|css|woff2))["'\x60]/g)) await visit(new URL(m[1], url));
    };
    await visit(entry);
    await visit(new URL(document.querySelector("link[rel=stylesheet]").href));
    return { origin: location.origin, pagePolicy: page.headers.get("content-security-policy"), entry: entry.pathname, entryText, files: seen };
  })().then(done, (e) => done({ error: String(e) }));`;
const editorText = (app) => app.exec("return document.querySelector(arguments[0])?.value ?? null", EDITOR);

function note(text) {
  const dirs = makeDirs();
  writeFileSync(join(dirs.work, "note.md"), text);
  return dirs;
}

test("a key burst right after the palette's first shortcut lands in its field, none in the document", LIMIT, async (t) => {
  const dirs = note("# Plain\n\nNo formula here.\n");
  await withApp({ dirs, args: ["note.md"] }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await editorText(app)) === "# Plain\n\nNo formula here.\n", { what: "the note" });
    await waitFocus(app, EDITOR);
    // When each key arrived and when the palette's field first existed.
    await app.exec(`window.__keys = [];
      window.addEventListener("keydown", (e) => __keys.push([e.key, performance.now()]), true);
      new MutationObserver(() => {
        if (!window.__field && document.querySelector("[cmdk-input]")) window.__field = performance.now();
      }).observe(document.body, { childList: true, subtree: true });`);

    await burst(app, "ctrl+shift+p", "s", "t", "a", "t", "u", "x", "BackSpace", "s", "Return");
    // Enter ran the entry the text selects: the status bar goes, the palette closes.
    await waitFor(async () => !(await exists(app, "[data-testid=save-state]")), { what: "the status bar to go" });
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });
    assert.equal(await editorText(app), "# Plain\n\nNo formula here.\n", "no key reached the document");
    // Whether the keys were held depends on how fast the code loaded against WebKit's one
    // key at a time; the outcome above must hold either way.
    const [keysSeen, field] = await app.exec("return [window.__keys, window.__field]");
    t.diagnostic(`typed before the field existed: ${keysSeen.filter(([, at]) => at < field).map(([k]) => k).join(" ")}`);

    // Once loaded it opens at once and takes typing as before.
    await keys(app, "ctrl+shift+p");
    await waitFocus(app, "[cmdk-input]");
    await typeText(app, "status");
    await waitFor(() => app.exec("return document.querySelector('[cmdk-input]').value === 'status'"), { what: "the typed text" });
    await screenshot(app, "lazy-palette");
    await keys(app, "Escape");
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });
  });
});

test("views and math load on first use from the page's origin, with no policy violation and no blank view", LIMIT, async (t) => {
  const dirs = note("# Views\n\nText.\n");
  await withApp({ dirs, args: ["note.md"] }, async (app) => {
    await appReady(app);
    await waitFocus(app, EDITOR);

    // The entry names each view's chunk for a later import and holds none of their code;
    // every script is served from the store under the page's policy.
    const s = await app.execAsync(FETCH_SCRIPTS);
    assert.equal(s.error, undefined, s.error);
    const entry = s.entryText;
    for (const name of LAZY) assert.match(entry, new RegExp(`import\\(["'\x60]\\./${name}-[\\w-]+\\.js["'\x60]\\)`), name);
    for (const marker of ["KaTeX parse error", "cmdk-input", "forceSimulation", "uponSanitizeElement"]) assert.equal(entry.includes(marker), false, marker);
    assert.ok(s.pagePolicy?.includes("script-src 'self'"), s.pagePolicy);
    for (const [path, f] of Object.entries(s.files)) {
      assert.equal(f.status, 200, path);
      assert.equal(f.page, false, `${path} is in the store`);
      assert.equal(f.policy, s.pagePolicy, path);
    }
    t.diagnostic(`entry ${entry.length} bytes; ${Object.keys(s.files).length - 1} more files`);

    // A formula typed into the note brings the math code and is typeset.
    await keys(app, "ctrl+End");
    await typeText(app, " $x^2$");
    await waitFor(
      () =>
        app.exec(`const frame = document.querySelector("[data-testid=preview-frame]");
          return !!frame?.contentDocument.querySelector("[data-testid=preview-content] .katex");`),
      { what: "the formula", timeoutMs: 30000 },
    );

    // The settings tab replaces the document: the document stays until settings are drawn.
    await app.exec(`window.__blank = 0;
      new MutationObserver(() => {
        if (!document.querySelector("[data-testid=editor-textarea], [data-testid=settings-view]")) window.__blank++;
      }).observe(document.body, { childList: true, subtree: true });`);
    await keys(app, "ctrl+comma");
    await waitFor(() => exists(app, "[data-testid=settings-view]"), { what: "the settings" });
    assert.equal(await app.exec("return window.__blank"), 0, "no frame without a view");

    await keys(app, "ctrl+slash");
    await waitFor(() => exists(app, "[data-testid=shortcut-help]"), { what: "the shortcut sheet" });
    await keys(app, "Escape");
    // Typing right after the shortcut is the start of the query.
    await burst(app, "ctrl+shift+f", "f", "o", "r", "m");
    await waitFor(() => app.exec("return document.querySelector('[data-testid=global-search-input]')?.value === 'form'"), {
      what: "the query typed at once",
    });

    // Whatever was preloaded for them came from the page's origin.
    const links = await app.exec(`return [...document.querySelectorAll("script[src], link[rel=modulepreload]")].map((e) => e.src || e.href)`);
    for (const u of links) assert.ok(u.startsWith(s.origin + "/assets/"), u);
    assert.deepEqual(await app.exec("return window.__VELLORA_CSP_VIOLATIONS__"), []);
  });
});
