// A document's markup stays inside the preview, in the real window: its style sheets load
// nothing from outside and it cannot name the image route itself.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { DEEP_ALL, LIMIT, appReady, waitText } from "./views-helpers.mjs";

const RED_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

// An HTTP server on 127.0.0.1 that records the path of every request.
async function countingServer() {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    if (req.url.endsWith(".png")) {
      res.writeHead(200, { "Content-Type": "image/png" });
      res.end(Buffer.from(RED_PNG, "base64"));
    } else {
      res.writeHead(200, { "Content-Type": "text/css" });
      res.end("");
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { hits, base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

test("a document's style sheet loads nothing from outside", LIMIT, async () => {
  const server = await countingServer();
  try {
    const dirs = makeDirs();
    const u = (name) => `${server.base}/${name}`;
    const doc = [
      "# Styles",
      "",
      `<img id="remote" src="${u("img-element.png")}" alt="remote">`,
      "",
      `<style>@import url(${u("import.css")});</style>`,
      "<style>",
      `[data-testid=tab-caption]{background:url(${u("tab-caption")})}`,
      `[title*="/"]{background-image:url("${u("title")}")}`,
      `.probe{background-image:image-set("${u("image-set")}" 1x)}`,
      `@font-face{font-family:probe;src:url(${u("font.woff")})}`,
      `.probe{font-family:probe;--u:url(${u("custom-property")});border-image:var(--u) 30}`,
      `@container (min-width: 1px){img{background:url(${u("container")})}}`,
      "p.probe{color:rgb(1, 2, 3)}",
      "</style>",
      "",
      `<p class="probe" style="background-image:url(${u("style-attribute")}); list-style-image: u\\72l(${u("escaped")})">probe</p>`,
    ].join("\n");
    const note = join(dirs.work, "styles.md");
    writeFileSync(note, doc);
    await withApp({ dirs, args: [note] }, async (app) => {
      await appReady(app);
      await waitText(app, "[data-testid=preview-content] h1", "Styles");
      await waitFor(() => server.hits.includes("/img-element.png"), { what: "the remote img element's request" });
      await sleep(1500);
      assert.deepEqual(server.hits, ["/img-element.png"]);
      // The document's own styles still apply to its own markup.
      assert.equal(await app.exec(`${DEEP_ALL}; return getComputedStyle(deepAll("p.probe")[0]).color`), "rgb(1, 2, 3)");
    });
  } finally {
    await server.close();
  }
});

test("the image route is named only by the page's own image sources", LIMIT, async () => {
  const dirs = makeDirs();
  const secret = join(dirs.work, "secret.png");
  writeFileSync(secret, Buffer.from(RED_PNG, "base64"));
  const route = `vellora-image://localhost${secret}`;
  const doc = [
    "# Route",
    "",
    `<img id="own" src="${secret}">`,
    "",
    `<img id="srcset" src="missing.png" srcset="missing.png 1x, ${route} 2x">`,
    "",
    `<div id="css-attr" style="width:10px;height:10px;background-image:url(${route})"></div>`,
    "",
    `<style>#css-sheet{width:10px;height:10px;background-image:url("${route}")}</style><div id="css-sheet"></div>`,
    "",
    `<svg width="4" height="4"><image id="svg-image" href="${route}" width="2" height="2"/><filter id="f"><feImage id="fe" href="${route}"/></filter></svg>`,
    "",
    `<video id="poster" poster="${route}"></video>`,
  ].join("\n");
  const note = join(dirs.work, "route.md");
  writeFileSync(note, doc);
  await withApp({ dirs, args: [note] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=preview-content] h1", "Route");
    await waitFor(() => app.exec(`${DEEP_ALL}; const i = deepAll("#own")[0]; return !!i && i.complete && i.naturalWidth === 2`), {
      what: "the page's own image",
    });
    await sleep(500);
    const seen = await app.exec(`${DEEP_ALL}; const q = (s) => deepAll(s)[0];
      return { srcset: q("#srcset").getAttribute("srcset"), current: q("#srcset").currentSrc,
               attr: getComputedStyle(q("#css-attr")).backgroundImage, sheet: getComputedStyle(q("#css-sheet")).backgroundImage,
               svg: q("#svg-image").getAttribute("href"), fe: q("#fe").getAttribute("href"), poster: q("#poster").getAttribute("poster") };`);
    assert.equal(seen.srcset, null);
    assert.ok(!seen.current.includes("secret.png"), seen.current);
    assert.equal(seen.attr, "none");
    assert.equal(seen.sheet, "none");
    assert.deepEqual([seen.svg, seen.fe, seen.poster], [null, null, null]);
  });
});
