import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import UpdateDialog from "../src/components/UpdateDialog";
import { barWidth, progressLine, sizeText } from "../src/lib/updateFlow";
import { silentUpdateCheck, type DownloadEvent } from "../src/platform/updater";
import { UpdateStore } from "../src/state/update";
import { pendingCore, settle } from "./pendingCore";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A bridge whose calls wait until the test answers them.
type Call = { name: string; args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void };
let calls: Call[];
let listeners: Map<string, (p: unknown) => void>;

beforeEach(() => {
  calls = [];
  listeners = new Map();
  window.__VELLORA__ = {
    invoke: (name, args) => new Promise((resolve, reject) => calls.push({ name, args: args as Record<string, unknown>, resolve, reject })),
    listen: async (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
    onCloseRequested: () => () => {},
  };
});

const flush = () => act(async () => {});
function pending(name: string): Call {
  const c = calls.find((c) => c.name === name);
  if (!c) throw new Error(`no pending ${name}; calls: ${calls.map((c) => c.name).join(", ")}`);
  calls.splice(calls.indexOf(c), 1);
  return c;
}
async function answer(name: string, value: unknown) {
  pending(name).resolve(value);
  await flush();
}
async function fail(name: string, message: string) {
  pending(name).reject(message);
  await flush();
}
async function emit(e: unknown) {
  const [, handler] = [...listeners].find(([k]) => k.startsWith("updater-progress-"))!;
  await act(async () => handler(e));
}

let root: Root | null = null;
let host: HTMLDivElement;
const onClose = vi.fn();
const onUpdateAvailable = vi.fn();

async function open() {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root!.render(<UpdateDialog onClose={onClose} onUpdateAvailable={onUpdateAvailable} />));
}
function close() {
  act(() => root?.unmount());
  root = null;
  host.remove();
}
afterEach(() => {
  if (root) close();
  onClose.mockReset();
  onUpdateAvailable.mockReset();
});

const text = () => host.textContent ?? "";
const q = (sel: string) => host.querySelector(sel) as HTMLElement | null;
const button = (label: string) =>
  [...host.querySelectorAll("button")].find((b) => b.textContent === label || b.getAttribute("aria-label") === label) ?? null;
async function click(el: Element | null) {
  expect(el).not.toBeNull();
  await act(async () => (el as HTMLElement).click());
}
const release = (body: string | null = "Fixes") => ({ rid: 7, currentVersion: "1.0.8", version: "1.0.9", date: null, body, rawJson: {} });

describe("UpdateDialog", () => {
  it("says up to date when there is no update, and closes", async () => {
    await open();
    expect(text()).toContain("Checking for updates...");
    await answer("plugin:updater|check", null);
    expect(onUpdateAvailable).toHaveBeenCalledWith(false);
    expect(text()).toContain("You're up to date");
    expect(text()).toContain("Vellora is running the latest version.");
    await click(button("Close"));
    expect(onClose).toHaveBeenCalled();
  });

  it("renders the notes cleaned, with outside links for the system browser", async () => {
    await open();
    await answer("plugin:updater|check", release("See [site](http://x.test)\n\nline two"));
    expect(onUpdateAvailable).toHaveBeenCalledWith(true);
    expect(text()).toContain("Version 1.0.9 available");
    expect(text()).toContain("A new version of Vellora is ready to install.");
    // Plain text, line breaks kept, until the HTML is there.
    expect(q("[data-testid=update-notes]")?.textContent).toBe("See [site](http://x.test)\n\nline two");
    const md = pending("parse_markdown");
    expect(md.args).toEqual({ content: "See [site](http://x.test)\n\nline two" });
    md.resolve('<p>See <a href="http://x.test">site</a></p><script>window.bad=1</script><img src="x" onerror="window.bad=1"><a href="javascript:alert(1)">j</a>');
    await flush();
    const notes = q("[data-testid=update-notes]")!;
    const link = notes.querySelector('a[href="http://x.test"]')!;
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    expect(notes.querySelector("script")).toBeNull();
    expect(notes.querySelector("img")?.hasAttribute("onerror")).toBe(false);
    expect(notes.innerHTML).not.toContain("javascript:");
    await click(link);
    expect(pending("plugin:opener|open_url").args).toEqual({ url: "http://x.test" });
  });

  it("shows the notes as text when rendering fails, and no box without notes", async () => {
    await open();
    await answer("plugin:updater|check", release("**bold**"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    await fail("parse_markdown", "boom");
    expect(q("[data-testid=update-notes]")?.textContent).toBe("**bold**");
    close();
    for (const body of [null, "  \n "]) {
      await open();
      await answer("plugin:updater|check", release(body));
      expect(q("[data-testid=update-notes]")).toBeNull();
      expect(calls.some((c) => c.name === "parse_markdown")).toBe(false);
      close();
    }
  });

  it("downloads without a length, installs, and restarts", async () => {
    await open();
    await answer("plugin:updater|check", release(null));
    await click(button("Download & Install"));
    const call = calls.find((c) => c.name === "plugin:updater|download_and_install")!;
    expect(call.args.rid).toBe(7);
    expect(text()).toContain("Downloading v1.0.9");
    await emit({ event: "Started", data: {} });
    await emit({ event: "Progress", data: { chunkLength: 5000 } });
    expect(q("[data-testid=update-size]")?.textContent).toBe("Starting download...");
    expect(q("[data-testid=update-bar]")?.style.width).toBe("1%");
    expect(q("[data-testid=update-progress]")?.textContent).toBe("Preparing... — Please don't close the app");
    // Nothing closes it while downloading.
    expect(button("Close")).toBeNull();
    await click(q("[data-testid=update-backdrop]"));
    expect(onClose).not.toHaveBeenCalled();
    await emit({ event: "Finished" });
    expect(text()).toContain("Installing v1.0.9");
    expect(text()).toContain("This will only take a moment...");
    await answer("plugin:updater|download_and_install", null);
    expect(text()).toContain("Update ready!");
    expect(text()).toContain("Vellora v1.0.9 has been installed. Restart to apply.");
    expect(listeners.size).toBe(0);
    await click(button("Restart Now"));
    await fail("plugin:process|restart", "no exec");
    expect(q("[data-testid=update-error]")?.textContent).toBe("Restart failed: no exec");
  });

  it("counts progress against the length and stops at 100", async () => {
    await open();
    await answer("plugin:updater|check", release(null));
    await click(button("Download & Install"));
    await emit({ event: "Started", data: { contentLength: 2 * 1024 * 1024 } });
    await emit({ event: "Progress", data: { chunkLength: 512 * 1024 } });
    expect(q("[data-testid=update-size]")?.textContent).toBe("512 KB of 2.0 MB");
    expect(q("[data-testid=update-progress]")?.textContent).toBe("25% — Please don't close the app");
    await emit({ event: "Progress", data: { chunkLength: 3 * 1024 * 1024 } });
    expect(q("[data-testid=update-bar]")?.style.width).toBe("100%");
    expect(q("[data-testid=update-progress]")?.textContent).toBe("100% — Please don't close the app");
  });

  it("shows the service's failure text unchanged", async () => {
    await open();
    await answer("plugin:updater|check", release(null));
    await click(button("Download & Install"));
    await fail("plugin:updater|download_and_install", "Invalid signature");
    expect(text()).toContain("Update failed");
    expect(q("[data-testid=update-error]")?.textContent).toBe("Invalid signature");
    expect(text()).toContain("If this keeps happening, please report it here.");
    await click(host.querySelector("a"));
    expect(pending("plugin:opener|open_url").args.url).toMatch(/^https:\/\//);
    await click(q("[data-testid=update-backdrop]"));
    expect(onClose).toHaveBeenCalled();
  });

  it("drops the answer of a check whose dialog was closed", async () => {
    await open();
    const first = pending("plugin:updater|check");
    close();
    await open();
    first.resolve(release());
    await flush();
    expect(onUpdateAvailable).not.toHaveBeenCalled();
    expect(text()).toContain("Checking for updates...");
    await fail("plugin:updater|check", "Could not fetch a valid release JSON from the remote");
    expect(q("[data-testid=update-error]")?.textContent).toBe("Could not fetch a valid release JSON from the remote");
  });
});

describe("update texts", () => {
  it("writes sizes and progress as the dialog shows them", () => {
    const sizes: [number, string][] = [[0, "0 B"], [1, "1 B"], [1023, "1023 B"], [1024, "1 KB"], [1535, "1 KB"],
      [1536, "2 KB"], [1024 * 1024 - 1, "1024 KB"], [1024 * 1024, "1.0 MB"], [15.25 * 1024 * 1024, "15.3 MB"]];
    for (const [n, s] of sizes) expect(sizeText(n), String(n)).toBe(s);
    expect(barWidth(0)).toBe("1%");
    expect(barWidth(42.5)).toBe("42.5%");
    expect(progressLine(49.5)).toBe("50% — Please don't close the app");
  });

  it("silent check keeps only the flag and logs failures", async () => {
    const set = vi.fn();
    silentUpdateCheck(set);
    await flush();
    await answer("plugin:updater|check", null);
    expect(set).not.toHaveBeenCalled();
    silentUpdateCheck(set);
    await flush();
    await answer("plugin:updater|check", release());
    expect(set).toHaveBeenCalledWith(true);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    silentUpdateCheck(set);
    await flush();
    await fail("plugin:updater|check", "offline");
    expect(log).toHaveBeenCalledWith("Failed to check for updates:", "offline");
  });
});

describe("update store", () => {
  // Update services whose answers the test gives by hand.
  function services() {
    const core = pendingCore();
    const opened: string[] = [];
    let checked!: { resolve: (u: unknown) => void; reject: (e: unknown) => void };
    let installed!: { resolve: () => void; reject: (e: unknown) => void };
    let progress!: (e: DownloadEvent) => void;
    const store = new UpdateStore({
      invoke: core.invoke,
      check: () => new Promise((resolve, reject) => (checked = { resolve: resolve as (u: unknown) => void, reject })),
      downloadAndInstall: (_, onEvent) => ((progress = onEvent), new Promise<void>((resolve, reject) => (installed = { resolve, reject }))),
      relaunch: async () => {},
      openUrl: async (url) => void opened.push(url),
    });
    return { store, core, opened, checked: () => checked, installed: () => installed, progress: (e: DownloadEvent) => progress(e) };
  }
  const phase = (s: UpdateStore) => s.getSnapshot().phase.phase;

  it("renders notes once per text and drops a render for notes that changed", async () => {
    const { store, core } = services();
    const cancelOld = store.renderNotes("old");
    cancelOld();
    store.renderNotes("new [a](https://x.test)");
    store.renderNotes(" \n ");
    expect(core.calls.map((c) => c.args.content)).toEqual(["old", "new [a](https://x.test)"]);
    const [oldCall, newCall] = core.calls.splice(0);
    newCall.resolve('<p>new <a href="https://x.test">a</a></p>');
    oldCall.resolve("<p>old</p>");
    await settle();
    expect(store.getSnapshot().notes).toEqual({
      notes: "new [a](https://x.test)",
      html: '<p>new <a href="https://x.test" target="_blank" rel="noopener noreferrer">a</a></p>',
    });
  });

  it("after closing, neither the check nor the download changes the phase", async () => {
    const h = services();
    const available = vi.fn();
    const close = h.store.start(available);
    h.checked().resolve(release());
    await settle();
    expect(available).toHaveBeenCalledWith(true);
    h.store.install();
    expect(phase(h.store)).toBe("downloading");
    close();
    h.progress({ event: "Finished" });
    h.installed().resolve();
    await settle();
    expect(phase(h.store)).toBe("downloading");

    const late = services();
    late.store.start(available)();
    late.checked().reject("offline");
    await settle();
    expect(phase(late.store)).toBe("checking");
  });

  it("opens only outside links in the system browser", async () => {
    const { store, opened } = services();
    for (const href of ["https://x.test/a", "mailto:a@x.test", "javascript:alert(1)", "#top", "file:///etc/passwd", null, " http://y.test "])
      store.openLink(href);
    await settle();
    expect(opened).toEqual(["https://x.test/a", "mailto:a@x.test", "http://y.test"]);
  });
});
