// The read-only local image route: image files only, never anything else.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ROOT, withApp } from "../lib/app.mjs";

const url = (p) => "vellora-image://localhost" + p.split("/").map(encodeURIComponent).join("/");

// Loads each address as an image; answers its natural width, or -1 when it failed.
const LOAD = `const [urls, done] = arguments;
  Promise.all(urls.map((u) => new Promise((res) => {
    const img = new Image(); img.onload = () => res(img.naturalWidth); img.onerror = () => res(-1); img.src = u;
  }))).then(done);`;

test("local images load through the image route; nothing else does", { timeout: 60000 }, () =>
  withApp({}, async (app) => {
    const dir = join(app.dirs.work, "my pics #1");
    mkdirSync(dir);
    const png = join(dir, "icon ü.png");
    copyFileSync(join(ROOT, "config/icons/32x32.png"), png);
    const svg = join(dir, "shape.svg");
    writeFileSync(svg, `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><script>parent.__svg_ran = 1</script><rect width="40" height="20"/></svg>`);
    const secret = join(dir, "secret.txt");
    writeFileSync(secret, "not an image");
    symlinkSync(secret, join(dir, "disguised.png"));
    mkdirSync(join(dir, "folder.png"));

    const widths = await app.execAsync(LOAD, [url(png), url(svg), url(secret), url(join(dir, "disguised.png")),
      url(join(dir, "folder.png")), url(join(dir, "missing.png")), url(dir)]);
    assert.deepEqual(widths, [32, 40, -1, -1, -1, -1, -1]);
    assert.equal(await app.exec("return window.__svg_ran"), null);

    // Not readable as data by the page, and never a place to navigate to.
    const fetched = await app.execAsync(`const [u, done] = arguments;
      fetch(u).then((r) => r.text()).then(() => done("read"), () => done("refused"));`, url(secret));
    assert.equal(fetched, "refused");
    await app.exec(`location.href = arguments[0]`, url(png));
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await app.exec("return location.href"), "vellora://localhost/index.html");
  }),
);
