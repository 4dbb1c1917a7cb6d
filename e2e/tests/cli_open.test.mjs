// "cli-open": the file named on the command line reaches the page's first listener,
// registered after start-up, exactly once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";

const LISTEN = `const [event, done] = arguments; const seen = [];
  window.__VELLORA__.listen(event, (p) => seen.push(p)).then(() => setTimeout(() => done(seen), 300));`;

function fixture() {
  const dirs = makeDirs();
  mkdirSync(join(dirs.work, "notes"));
  writeFileSync(join(dirs.work, "notes", "todo.md"), "# todo\n");
  symlinkSync(join(dirs.work, "notes"), join(dirs.work, "link"));
  return dirs;
}

const todo = (d) => realpathSync(join(d.work, "notes/todo.md"));
const cases = [
  { name: "an existing relative path gives its absolute canonical path", args: ["link/../notes/./todo.md"], want: todo },
  { name: "a link is resolved", args: ["link/todo.md"], want: todo },
  { name: "a folder gives its canonical path", args: ["notes/"], want: (d) => realpathSync(join(d.work, "notes")) },
  { name: "a missing path gives the text as typed", args: ["missing/../x.md"], want: () => "missing/../x.md" },
  { name: "no argument gives no event", args: [], want: () => null },
  { name: "an unknown option gives no event and start-up goes on", args: ["--bogus", "notes/todo.md"], want: () => null },
  { name: "two files do not parse", args: ["notes/todo.md", "other.md"], want: () => null },
];

for (const c of cases) {
  test(`cli-open: ${c.name}`, { timeout: 60000 }, async () => {
    const dirs = fixture();
    await withApp({ dirs, args: c.args }, async (app) => {
      // The page may have listened already; a listener of the test's own makes sure
      // someone does. Whichever came first got the event.
      await app.execAsync(LISTEN, "cli-open");
      const want = c.want(dirs);
      const deliveries = () => app.eventLog().filter((e) => e.event === "cli-open");
      if (want === null) {
        await sleep(500);
        assert.deepEqual(deliveries(), []);
      } else {
        await waitFor(() => deliveries().length > 0, { what: "cli-open" });
        const [d, ...more] = deliveries();
        assert.equal(d.payload, want);
        assert.ok(d.handlers >= 1, "no page handler ran");
        assert.deepEqual(more, []);
      }
      // Delivered once: a later listener gets nothing more.
      assert.deepEqual(await app.execAsync(LISTEN, "cli-open"), []);
      assert.equal(deliveries().length, want === null ? 0 : 1);
      // The page works whatever the command line held.
      assert.equal((await app.invoke("plugin:app|version")).ok, true);
    });
  });
}
