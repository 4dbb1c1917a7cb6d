// Real X input for the end-to-end tests: key presses and pointer clicks that go through
// the X server (XTest, via xdotool) into GTK and WebKitGTK, exactly as a user's would.
// WebDriver key actions skip that road and send what WebKitGTK never does (Shift+Tab
// arrives as key "Unidentified", Super is no metaKey), so keyboard and pointer paths are
// proven with these.
//
//   import { keys, click, closeRequest } from "../lib/xinput.mjs";
//   await keys(app, "shift+Tab", "super+bracketleft", "Escape");
//   await typeText(app, "hello");
//   await click(app, '[data-testid="close"]');      // the element's centre
//   await closeRequest(app);                          // the window manager's close button
//
//   keys(app, ...chords)     each chord an xdotool key name ("ctrl+shift+z", "super+alt+z",
//                            "Tab", "Escape"), pressed and released in turn in the
//                            program's window, with no stray modifiers held
//   burst(app, ...chords)    like keys, with no pause between them: a typist faster than
//                            anything the page does in between
//   keyDown/keyUp(app, key)  hold or release one key (the key helper, the recorder)
//   typeText(app, text)      types text as key presses
//   click(app, target, opts) left click (opts.button, opts.dx/dy from the centre) at an
//                            element's screen position; target a CSS selector or {x, y}
//                            in page (CSS pixel) coordinates
//   screenPoint(app, x, y)   the screen position of a page point
//   mainWindow(app)          the X id of the program's main window
//   windowGone(app, id)      true once that window no longer exists
//   closeRequest(app, id)    the close request a window manager sends (WM_DELETE_WINDOW),
//                            to the main window or to the window `id` (a native dialog)
//   dialogWindow(app, title) the X id of the native dialog titled `title`, once it shows
//   keysTo(app, id, ...)     like keys, into the window `id` (a native dialog)
import { join } from "node:path";
import { runTool, TOOLS, waitFor } from "./app.mjs";

// The program's main window: the largest visible one of its class (dialogs and menus
// are smaller; GTK keeps a 1x1 window of its own).
export async function mainWindow(app) {
  if (app.xwindow) return app.xwindow;
  app.xwindow = await waitFor(
    async () => {
      const ids = (await app.xdotool("search", "--onlyvisible", "--classname", "vellora").catch(() => "")).split("\n").filter(Boolean);
      let best = null;
      for (const id of ids) {
        const geo = await app.xdotool("getwindowgeometry", "--shell", id).catch(() => "");
        const area = Number(/WIDTH=(\d+)/.exec(geo)?.[1] ?? 0) * Number(/HEIGHT=(\d+)/.exec(geo)?.[1] ?? 0);
        if (area >= 200 * 200 && (!best || area > best.area)) best = { id, area };
      }
      return best?.id;
    },
    { what: "the program's window" },
  );
  return app.xwindow;
}

// True once the X window `id` no longer exists.
export async function windowGone(app, id) {
  return app.xdotool("getwindowname", id).then(
    () => false,
    (e) => /BadWindow/.test(e.message),
  );
}

async function focusWindow(app) {
  const id = await mainWindow(app);
  await app.xdotool("windowfocus", "--sync", id).catch(() => app.xdotool("windowfocus", id));
  return id;
}

export async function keys(app, ...chords) {
  await focusWindow(app);
  await app.xdotool("key", "--clearmodifiers", "--delay", "30", ...chords);
}

export async function burst(app, ...chords) {
  await focusWindow(app);
  await app.xdotool("key", "--clearmodifiers", "--delay", "0", ...chords);
}

export async function keyDown(app, key) {
  await focusWindow(app);
  await app.xdotool("keydown", key);
}

export async function keyUp(app, key) {
  await focusWindow(app);
  await app.xdotool("keyup", key);
}

export async function typeText(app, text) {
  await focusWindow(app);
  await app.xdotool("type", "--clearmodifiers", "--delay", "20", text);
}

// The page's offset on the screen, measured once: the pointer is moved over the page and
// the page reports where a mouse event saw it (screen minus client coordinates).
async function pageOrigin(app) {
  if (app.pageOrigin) return app.pageOrigin;
  const id = await mainWindow(app);
  const geo = await app.xdotool("getwindowgeometry", "--shell", id);
  const wx = Number(/X=(-?\d+)/.exec(geo)[1]);
  const wy = Number(/Y=(-?\d+)/.exec(geo)[1]);
  const ww = Number(/WIDTH=(\d+)/.exec(geo)[1]);
  const wh = Number(/HEIGHT=(\d+)/.exec(geo)[1]);
  await app.exec(`window.__e2eOrigin = null;
    window.addEventListener("mousemove", (e) => { window.__e2eOrigin = { x: e.screenX - e.clientX, y: e.screenY - e.clientY }; },
      { capture: true, once: true });`);
  const cx = wx + Math.floor(ww / 2);
  const cy = wy + Math.floor(wh / 2);
  let step = 0;
  app.pageOrigin = await waitFor(
    async () => {
      step = (step + 1) % 4;
      await app.xdotool("mousemove", String(cx + step), String(cy + step));
      return app.exec("return window.__e2eOrigin");
    },
    { what: "a mouse move seen by the page" },
  );
  return app.pageOrigin;
}

export async function screenPoint(app, x, y) {
  const o = await pageOrigin(app);
  return { x: Math.round(o.x + x), y: Math.round(o.y + y) };
}

export async function click(app, target, { button = 1, dx = 0, dy = 0 } = {}) {
  let point = target;
  if (typeof target === "string") {
    point = await waitFor(
      () =>
        app.exec(
          `const el = document.querySelector(arguments[0]);
           if (!el) return null;
           const r = el.getBoundingClientRect();
           return r.width && r.height ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
          target,
        ),
      { what: `the element ${target}` },
    );
  }
  const s = await screenPoint(app, point.x + dx, point.y + dy);
  await app.xdotool("mousemove", "--sync", String(s.x), String(s.y));
  await app.xdotool("click", String(button));
}

export async function closeRequest(app, id) {
  await runTool(join(TOOLS, "vellora_e2e_close_request"), [id ?? (await mainWindow(app))], app.env);
}

export function dialogWindow(app, title) {
  return waitFor(async () => (await app.xdotool("search", "--onlyvisible", "--name", title).catch(() => "")).trim().split("\n")[0], {
    what: `the dialog ${title}`,
    timeoutMs: 15000,
  });
}

export async function keysTo(app, id, ...chords) {
  await app.xdotool("windowfocus", "--sync", id).catch(() => app.xdotool("windowfocus", id));
  await app.xdotool("key", "--clearmodifiers", "--delay", "30", ...chords);
}
