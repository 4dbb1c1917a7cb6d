// Shared steps of the views' end-to-end tests: keys, clicks by text, real repositories.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { makeDirs, ROOT, sleep, waitFor, withApp } from "../lib/app.mjs";
import { decodePng } from "../lib/png.mjs";

export const LIMIT = { timeout: 120000 };
export const SHOTS = process.env.E2E_SHOTS ?? join(ROOT, "build/test-results/screenshots");

const KEY = { Control: "\uE009", Shift: "\uE008", Alt: "\uE00A", Meta: "\uE03D", Escape: "\uE00C", Enter: "\uE007", ArrowDown: "\uE015", ArrowUp: "\uE013" };

// Presses a chord such as "Control+Shift+P", "Escape" or "Control+,".
export async function press(app, chord) {
  const parts = chord === "+" ? ["+"] : chord.split(/\+(?!$)/);
  const codes = parts.map((p) => KEY[p] ?? p);
  const down = codes.map((value) => ({ type: "keyDown", value }));
  const up = [...codes].reverse().map((value) => ({ type: "keyUp", value }));
  await app.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  await app.session.cmd("DELETE", "/actions");
}

// Types text into whatever has the focus.
export async function typeText(app, text) {
  const actions = [...text].flatMap((value) => [
    { type: "keyDown", value },
    { type: "keyUp", value },
  ]);
  await app.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

export async function clickAt(app, x, y) {
  await app.session.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
}

export async function click(app, css) {
  const el = await waitFor(() => app.session.find(css).catch(() => null), { what: css });
  await app.session.click(el);
}

// Clicks the first element matching `css` whose trimmed text is `text`.
export async function clickText(app, css, text) {
  const found = await waitFor(
    () =>
      app.exec(
        `const [css, text] = arguments;
         const el = [...document.querySelectorAll(css)].find((e) => e.textContent.trim() === text);
         if (!el) return null;
         el.setAttribute("data-e2e-target", "1");
         return true;`,
        css,
        text,
      ),
    { what: `${css} "${text}"` },
  );
  if (!found) throw new Error(`no ${css} reading ${text}`);
  await click(app, "[data-e2e-target='1']");
  await app.exec("document.querySelector(\"[data-e2e-target='1']\")?.removeAttribute('data-e2e-target')");
}

// A page function: every element matching a selector in the document, in every open
// shadow root and in every frame's document (the preview's content lives in one). The
// prototype's methods are called, not the frame document's own: a document's named
// images would shadow them. `mainRect(el)`: an element's box in the window's coordinates,
// whichever frame it is in.
export const DEEP_ALL = `function deepAll(css) {
  const out = [];
  const all = (root, s) => (root.nodeType === 9 ? Document : DocumentFragment).prototype.querySelectorAll.call(root, s);
  const visit = (root) => {
    out.push(...all(root, css));
    for (const el of all(root, "*")) {
      if (el.shadowRoot) visit(el.shadowRoot);
      if (el.localName === "iframe" && el.contentDocument) visit(el.contentDocument);
    }
  };
  visit(document);
  return out;
}
function mainRect(el) {
  const r = el.getBoundingClientRect();
  let x = r.left, y = r.top;
  for (let w = el.ownerDocument.defaultView; w !== window; w = w.parent) {
    const f = w.frameElement, b = f.getBoundingClientRect();
    x += b.left + f.clientLeft;
    y += b.top + f.clientTop;
  }
  return { left: x, top: y, width: r.width, height: r.height, right: x + r.width, bottom: y + r.height };
}`;

// A page expression: the preview's scroller, the root of its frame's document.
export const PREVIEW_SCROLLER = `document.querySelector("[data-testid=preview-frame]").contentDocument.scrollingElement`;
export const texts = (app, css) => app.exec(`${DEEP_ALL}; return deepAll(arguments[0]).map((e) => e.textContent.trim())`, css);
export const count = (app, css) => app.exec(`${DEEP_ALL}; return deepAll(arguments[0]).length`, css);
export const exists = async (app, css) => (await count(app, css)) > 0;
export const waitText = (app, css, want, what) =>
  waitFor(async () => {
    const t = await texts(app, css);
    return typeof want === "function" ? want(t) : t.includes(want);
  }, { what: what ?? `${css} showing ${want}` });

export const appReady = (app) => waitFor(() => exists(app, "[data-testid=app]"), { what: "the App", timeoutMs: 20000 });

// Clicks into the editor and puts the caret at the end of its text. A tab just shown puts
// the caret at its remembered place 50 ms later (later still on a loaded machine), so the
// caret goes to the end once that has happened, and stays there.
export async function caretToEnd(app) {
  const EDITOR = "[data-testid=editor-textarea]";
  await click(app, EDITOR);
  await waitFocus(app, EDITOR);
  await waitFor(async () => {
    await app.exec("const ta = document.querySelector(arguments[0]); ta.setSelectionRange(ta.value.length, ta.value.length);", EDITOR);
    await sleep(150);
    return app.exec("const ta = document.querySelector(arguments[0]); return ta.selectionStart === ta.value.length;", EDITOR);
  }, { what: "the caret at the end" });
}

// The usual start of a story: `text` written as one note (`name`, in a fresh profile's
// work folder unless `dirs` is given), the profile's settings file when `settings` is
// given, the program started on the note, the App ready; then `fn(app, { dirs, note })`.
// Other options go to withApp.
export async function withNote(text, fn, { name = "note.md", dirs = makeDirs(), settings, ...opts } = {}) {
  const note = join(dirs.work, name);
  writeFileSync(note, text);
  if (settings) writeSettings(dirs, settings);
  return withApp({ ...opts, dirs, args: [note] }, async (app) => {
    await appReady(app);
    return fn(app, { dirs, note });
  });
}

// True when every pixel is black: the window has not drawn yet.
const blank = (png) => {
  const { rgba } = decodePng(Buffer.from(png, "base64"));
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] || rgba[i + 1] || rgba[i + 2]) return false;
  return true;
};

export async function screenshot(app, name) {
  mkdirSync(SHOTS, { recursive: true });
  await sleep(400);
  let png = await app.session.screenshot();
  for (let tries = 0; tries < 20 && blank(png); tries++) {
    await sleep(250);
    png = await app.session.screenshot();
  }
  const file = join(SHOTS, `${name}.png`);
  writeFileSync(file, Buffer.from(png, "base64"));
  return file;
}

// A settings file for a profile that has not started yet.
export function writeSettings(dirs, settings) {
  const folder = join(dirs.config, "app.vellora");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "settings.json"), JSON.stringify(settings, null, 2));
}

// A repository with one commit on main and a branch dev, under `dir`.
export function makeRepo(dir, files) {
  mkdirSync(dir, { recursive: true });
  const git = (...args) => execFileSync("git", args, { cwd: dir, encoding: "utf8" }).trim();
  git("init", "-q", "-b", "main");
  git("config", "user.name", "Test User");
  git("config", "user.email", "test@example.invalid");
  git("config", "commit.gpgsign", "false");
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  git("add", "-A");
  git("commit", "-q", "-m", "Initial notes");
  git("branch", "dev");
  return git;
}

export const lineOfCaret = (app) =>
  app.exec(`const ta = document.querySelector("[data-testid=editor-textarea]");
            return ta ? ta.value.slice(0, ta.selectionStart).split("\\n").length - 1 : -1;`);

// Opens the command palette and waits until its field has the focus, so typing goes there.
export async function openPalette(app) {
  await press(app, "Control+Shift+P");
  await waitFor(() => app.exec("return document.activeElement?.hasAttribute('cmdk-input') === true"), { what: "the palette's field" });
}

// Runs a palette entry by its label.
export async function runPaletteEntry(app, label) {
  await openPalette(app);
  await typeText(app, label);
  // An entry's text is its label followed by its hint.
  await waitFor(async () => (await texts(app, "[cmdk-item][data-selected=true]"))[0]?.startsWith(label), { what: `palette entry ${label}` });
  await press(app, "Enter");
  await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });
}

export const waitFocus = (app, css) =>
  waitFor(() => app.exec("return document.activeElement?.matches(arguments[0]) === true", css), { what: `the focus on ${css}` });
