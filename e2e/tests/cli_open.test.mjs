// "cli-open": the file named on the command line reaches a listener registered after
// start-up, once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, withApp } from "../lib/app.mjs";

const LISTEN = `const [event, done] = arguments; const seen = [];
  window.__VELLORA__.listen(event, (p) => seen.push(p)).then(() => setTimeout(() => done(seen), 400));`;

function fixture() {
  const dirs = makeDirs();
  mkdirSync(join(dirs.work, "notes"));
  writeFileSync(join(dirs.work, "notes", "todo.md"), "# todo\n");
  symlinkSync(join(dirs.work, "notes"), join(dirs.work, "link"));
  return dirs;
}

const cases = [
  { name: "an existing relative path gives its absolute canonical path", args: ["link/../notes/./todo.md"], want: (d) => [realpathSync(join(d.work, "notes/todo.md"))] },
  { name: "a link is resolved", args: ["link/todo.md"], want: (d) => [realpathSync(join(d.work, "notes/todo.md"))] },
  { name: "a folder gives its canonical path", args: ["notes/"], want: (d) => [realpathSync(join(d.work, "notes"))] },
  { name: "a missing path gives the text as typed", args: ["missing/../x.md"], want: () => ["missing/../x.md"] },
  { name: "no argument gives no event", args: [], want: () => [] },
  { name: "an unknown option gives no event and start-up goes on", args: ["--bogus", "notes/todo.md"], want: () => [] },
  { name: "two files do not parse", args: ["notes/todo.md", "other.md"], want: () => [] },
];

for (const c of cases) {
  test(`cli-open: ${c.name}`, { timeout: 60000 }, async () => {
    const dirs = fixture();
    await withApp({ dirs, args: c.args }, async (app) => {
      assert.deepEqual(await app.execAsync(LISTEN, "cli-open"), c.want(dirs));
      // Delivered once: a later listener gets nothing more.
      assert.deepEqual(await app.execAsync(LISTEN, "cli-open"), []);
      // The page works whatever the command line held.
      assert.equal((await app.invoke("plugin:app|version")).ok, true);
    });
  });
}
