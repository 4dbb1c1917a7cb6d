// The window, the bridge and the permission check.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { withApp } from "../lib/app.mjs";

const LIMIT = { timeout: 60000 };

test("the window opens at 1200x800 titled Vellora, and the bridge answers", LIMIT, () =>
  withApp({}, async (app) => {
    const rect = await app.session.rect();
    assert.equal(rect.width, 1200);
    assert.equal(rect.height, 800);
    assert.deepEqual(await app.invoke("plugin:window|title"), { ok: true, value: "Vellora" });
    assert.equal(await app.exec("return location.origin"), "vellora://localhost");

    // A command reaches the dispatcher, which reads its arguments...
    assert.deepEqual(await app.invoke("read_dir", {}), {
      ok: false,
      error: "invalid args `path` for command `read_dir`: command read_dir missing required key path",
    });
    // ...and a name that is none of the commands is rejected with the bare text.
    for (const name of ["Read_dir", "read_dir ", "no_such_command"]) {
      assert.deepEqual(await app.invoke(name, {}), { ok: false, error: `Command ${name} not found` });
    }
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: await expectedVersion() });
  }),
);

// The GL is asked on a window of its own (one that has made a GL context paints through
// GL for good): the renderer is still found, and software GL still means no compositing.
test("the drawing mode follows the display's GL, asked before the page loads", LIMIT, async () => {
  const dir = mkdtempSync(join(tmpdir(), "vellora-render-"));
  const log = join(dir, "render.log");
  try {
    await withApp({ env: { VELLORA_COMPOSITING: "auto", VELLORA_TEST_RENDER_LOG: log } }, async () => {
      const lines = readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));
      assert.equal(lines.length, 1);
      const { renderer, compositing } = lines[0];
      assert.ok(renderer.length > 0, "no GL renderer found");
      assert.equal(compositing, !/llvmpipe|softpipe|swrast|software|lavapipe|swiftshader/i.test(renderer));
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("plugin commands outside the permission list are rejected", LIMIT, () =>
  withApp({}, async (app) => {
    for (const key of ["plugin:window|set_size", "plugin:window|close", "plugin:cli|cli_matches", "plugin:fs|read_file"]) {
      assert.deepEqual(await app.invoke(key, {}), { ok: false, error: `Command ${key} not allowed by ACL` });
    }
    // The page sets its own title once, 100 ms after it starts; if that lands between our
    // set and read, the second round cannot be overwritten.
    let title;
    for (let round = 0; round < 2; round++) {
      assert.deepEqual(await app.invoke("plugin:window|set_title", { title: "Notes — Vellora" }), { ok: true, value: null });
      title = await app.invoke("plugin:window|title");
      if (title.value === "Notes — Vellora") break;
    }
    assert.deepEqual(title, { ok: true, value: "Notes — Vellora" });
    // A call without the launch's key never runs.
    const forged = await app.execAsync(`const done = arguments[0];
      window.webkit.messageHandlers.vellora.postMessage({ key: "guess", cmd: "plugin:app|version", args: "{}" })
        .then((v) => done(JSON.parse(v)), (e) => done(String(e)));`);
    assert.deepEqual(forged, { ok: false, error: "Invalid invoke key" });
  }),
);

test("paths the page asks for", LIMIT, () =>
  withApp({}, async (app) => {
    assert.deepEqual(await app.invoke("plugin:path|resolve_directory", { directory: "home" }), { ok: true, value: app.dirs.home });
    const docs = await app.invoke("plugin:path|resolve_directory", { directory: "document" });
    assert.equal(docs.ok, true);
    assert.ok(docs.value.startsWith(app.dirs.home + "/"), docs.value);
    const cases = [
      [["/a/b", "c.md"], "/a/b/c.md"],
      [["/a/b/", "./c"], "/a/b/c"],
      [["a", "/abs", "x"], "/abs/x"],
      [["/a", "..", "b"], "/a/../b"],
    ];
    for (const [paths, want] of cases) {
      assert.deepEqual(await app.invoke("plugin:path|join", { paths }), { ok: true, value: want }, JSON.stringify(paths));
    }
  }),
);

async function expectedVersion() {
  const { readFileSync } = await import("node:fs");
  const { ROOT } = await import("../lib/app.mjs");
  return /project\(vellora VERSION ([0-9.]+)/.exec(readFileSync(`${ROOT}/CMakeLists.txt`, "utf8"))[1];
}
