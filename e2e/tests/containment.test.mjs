// A document's markup stays inside the preview, in the real window: it cannot cover the
// app's controls, its style sheets see nothing of the app and load nothing from outside,
// it cannot name the image route itself, and its names and ids shadow nothing the page
// reads.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { typeText } from "../lib/xinput.mjs";
import { DEEP_ALL, LIMIT, PREVIEW_SCROLLER, appReady, clickAt, count, exists, press, screenshot, texts, waitText, withNote } from "./views-helpers.mjs";

const OVERLAY = "position:fixed;inset:0;z-index:2147483000;background:rgb(200, 0, 0);opacity:0.9";
const RED_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

// Opens `file` through the open dialog (answered by the harness) and waits for its heading.
async function openDoc(app, heading) {
  const tabs = await count(app, "[data-testid=tab]");
  await press(app, "Control+o");
  await waitFor(async () => (await count(app, "[data-testid=tab]")) > tabs, { what: "a new tab" });
  await waitText(app, "[data-testid=preview-content] h1", heading);
}

// The middle of the first element `find` (a page expression over deepAll) answers, once it
// lies inside the preview pane.
function pointInPreview(app, find) {
  return waitFor(
    () =>
      app.exec(`${DEEP_ALL}; const el = ${find}; if (!el) return null;
        const r = mainRect(el), b = document.querySelector("[data-testid=preview]").getBoundingClientRect();
        const x = r.left + r.width / 2, y = r.top + r.height / 2;
        return r.width > 0 && x > b.left && x < b.right && y > b.top && y < b.bottom ? { x, y } : null;`),
    { what: `${find} inside the preview` },
  );
}

// The hit test of the app's own controls: what lies under the middle of each.
// Runs `attempt` until it resolves, at most `tries` times.
async function untilAfterTries(tries, what, attempt) {
  for (let i = 1; ; i++) {
    try {
      return await attempt();
    } catch (e) {
      if (i >= tries) throw new Error(`${what}: ${tries} tries failed; last: ${e.message}`);
    }
  }
}

const HIT_TEST = `
  const out = {};
  for (const id of ["tab-bar", "status-bar", "sidebar", "editor-textarea"]) {
    const el = document.querySelector("[data-testid=" + id + "]");
    if (!el) { out[id] = "missing"; continue; }
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    out[id] = el.contains(hit) ? "ok" : (hit ? hit.tagName + "." + hit.className + "#" + hit.getAttribute("data-testid") : "nothing");
  }
  return out;`;

// Every box the document placed with fixed positioning (its frame's root and body
// included), and the pane's box.
const FIXED_BOXES = `${DEEP_ALL};
  const box = document.querySelector("[data-testid=preview]").getBoundingClientRect();
  const frame = document.querySelector("[data-testid=preview-frame]");
  const fixed = [...Document.prototype.querySelectorAll.call(frame.contentDocument, "*")]
    .filter((e) => getComputedStyle(e).position === "fixed").map((e) => mainRect(e));
  const f = frame.getBoundingClientRect();
  const mid = Document.prototype.elementFromPoint.call(frame.contentDocument, f.width / 2, f.height / 2);
  return { box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom }, fixed,
           middle: mid ? getComputedStyle(mid).backgroundColor : null };`;

test("a fixed full-window overlay stays inside the preview; the app's controls stay visible and clickable", LIMIT, async () => {
  const dirs = makeDirs();
  const docs = [
    ["Style element", `<style>.cover{${OVERLAY}}</style>\n\n<div class="cover">fake dialog</div>`],
    ["Style attribute", `<div style="${OVERLAY}">fake dialog</div>`],
    ["Wikilink", `[[x" style="${OVERLAY}" y="]]`],
    ["Root", `<style>html, body{${OVERLAY.replaceAll(";", " !important;")} !important} .x{color:red}</style>\n\ntext`],
    ["Popover", `<button popovertarget="pp" id="opener">open</button><div popover id="pp" style="${OVERLAY}">fake dialog</div>`],
  ].map(([name, body], i) => {
    const file = join(dirs.work, `cover${i}.md`);
    writeFileSync(file, `# ${name}\n\n${body}\n`);
    return [name, file];
  });
  await withApp({ dirs, args: [docs[0][1]], dialogs: docs.slice(1).map((d) => d[1]) }, async (app) => {
    await appReady(app);
    await waitFor(async () => (await texts(app, "[data-testid=preview-content] h1")).includes(docs[0][0]), {
      what: "the first document",
      timeoutMs: 20000,
    });
    for (const [i, [name]] of docs.entries()) {
      if (i > 0) await openDoc(app, name);
      if (name === "Popover") {
        const r = await pointInPreview(app, `deepAll("#opener")[0]`);
        await clickAt(app, r.x, r.y);
      }
      await sleep(300);
      const boxes = await app.exec(FIXED_BOXES);
      // The overlay was drawn, in the preview's box and nowhere else.
      assert.ok(boxes.fixed.length > 0, `${name}: an element is fixed`);
      if (name !== "Root") assert.equal(boxes.middle, "rgb(200, 0, 0)", `${name}: the overlay covers the preview`);
      for (const f of boxes.fixed) {
        assert.ok(
          f.left >= boxes.box.left - 1 && f.top >= boxes.box.top - 1 && f.right <= boxes.box.right + 1 && f.bottom <= boxes.box.bottom + 1,
          `${name}: ${JSON.stringify(f)} inside ${JSON.stringify(boxes.box)}`,
        );
      }
      assert.deepEqual(
        await app.exec(HIT_TEST),
        { "tab-bar": "ok", "status-bar": "ok", sidebar: "ok", "editor-textarea": "ok" },
        name,
      );
      if (i === 0) await screenshot(app, "containment-overlay");
    }
    // A real click on the first document's tab still reaches it.
    const first = await app.exec(`const t = [...document.querySelectorAll("[data-testid=tab]")]
        .find((e) => e.textContent.includes("cover0.md")).getBoundingClientRect();
      return { x: t.left + t.width / 2, y: t.top + t.height / 2 };`);
    await clickAt(app, first.x, first.y);
    await waitText(app, "[data-testid=preview-content] h1", docs[0][0]);
  });
});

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

test("a document's style sheet matches nothing of the app and loads nothing from outside", LIMIT, async () => {
  const server = await countingServer();
  try {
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
      `body, [data-testid=app], [data-testid=tab-caption], #root {outline:7px solid rgb(1, 2, 3) !important;display:none !important}`,
      "p.probe{color:rgb(1, 2, 3)}",
      "</style>",
      "",
      `<p class="probe" style="background-image:url(${u("style-attribute")}); list-style-image: u\\72l(${u("escaped")})">probe</p>`,
    ].join("\n");
    await withNote(doc, async (app) => {
      await waitText(app, "[data-testid=preview-content] h1", "Styles");
      await waitFor(() => server.hits.includes("/img-element.png"), { what: "the remote img element's request" });
      await sleep(1500);
      assert.deepEqual(server.hits, ["/img-element.png"]);
      const seen = await app.exec(`${DEEP_ALL};
        const tab = document.querySelector("[data-testid=tab-caption]");
        const probe = deepAll("p.probe")[0];
        return { tabOutline: getComputedStyle(tab).outlineColor, tabDisplay: getComputedStyle(tab).display,
                 bodyDisplay: getComputedStyle(document.body).display, probeColor: getComputedStyle(probe).color };`);
      assert.notEqual(seen.tabOutline, "rgb(1, 2, 3)");
      assert.notEqual(seen.tabDisplay, "none");
      assert.notEqual(seen.bodyDisplay, "none");
      // The document's own styles still apply to its own markup.
      assert.equal(seen.probeColor, "rgb(1, 2, 3)");
    }, { name: "styles.md" });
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
  await withNote(doc, async (app) => {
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
  }, { name: "route.md", dirs });
});

test("names and ids like the page's globals shadow nothing: the document renders and every shortcut works", LIMIT, async () => {
  const dirs = makeDirs();
  const plain = join(dirs.work, "plain.md");
  writeFileSync(plain, "# Plain\n\nfirst document\n");
  const filler = Array.from({ length: 120 }, (_, i) => `Line ${i} of the body.`).join("\n\n");
  const clobber = join(dirs.work, "clobber.md");
  writeFileSync(
    clobber,
    [
      "# Clobber",
      "",
      "A note[^__velloraRecordingShortcut] and [out](https://example.invalid/clicked).",
      "",
      '<img name="createElement"><img name="body"><img name="importNode"><form name="documentElement"></form>',
      // (The footnote's definition is the element named like the page's recording flag:
      // a second element of that id before it would be the one its reference leads to.)
      '<a name="__VELLORA__"></a><div id="__VELLORA_EVENT__"></div><div id="webkit"></div>',
      "",
      filler,
      "",
      "[^__velloraRecordingShortcut]: The footnote.",
      "",
    ].join("\n"),
  );
  await withApp({ dirs, args: [plain], dialogs: [clobber] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=preview-content] h1", "Plain");
    await openDoc(app, "Clobber");
    assert.equal(await app.exec("return typeof window.__VELLORA__.invoke"), "function");

    // Shortcuts: a new tab, the palette, the status bar toggle.
    const tabs = await count(app, "[data-testid=tab]");
    await press(app, "Control+n");
    await waitFor(async () => (await count(app, "[data-testid=tab]")) === tabs + 1, { what: "Ctrl+N's new tab" });
    await press(app, "Control+w");
    await waitFor(async () => (await count(app, "[data-testid=tab]")) === tabs, { what: "Ctrl+W closing it" });
    await waitText(app, "[data-testid=preview-content] h1", "Clobber");
    await press(app, "Control+Shift+P");
    await waitFor(() => exists(app, "[cmdk-root]"), { what: "the palette" });
    await press(app, "Escape");
    await waitFor(async () => !(await exists(app, "[cmdk-root]")), { what: "the palette to close" });
    await press(app, "Control+j");
    await waitFor(async () => !(await exists(app, "[data-testid=status-bar]")), { what: "Ctrl+J hiding the status bar" });
    await press(app, "Control+j");
    await waitFor(() => exists(app, "[data-testid=status-bar]"), { what: "Ctrl+J showing it again" });

    // The footnote's id still works as a link target: a real click scrolls to it. (Once
    // the preview's height has settled: the broken-image boxes above come in late, and
    // what is measured before them is off by their height.)
    let height = -1;
    await waitFor(async () => {
      const h = await app.exec(`return ${PREVIEW_SCROLLER}.scrollHeight`);
      const same = h === height;
      height = h;
      return same;
    }, { intervalMs: 500, what: "the preview's height to settle" });
    // (The editor may scroll its caret into view meanwhile, and the preview with it, so a
    // click can land beside the reference: it is brought back into view and clicked again.)
    const footnoteInView = () =>
      app.exec(`${DEEP_ALL}; const d = deepAll(".footnotes li, .footnote-definition")[0]; if (!d) return false;
        const r = mainRect(d), b = document.querySelector("[data-testid=preview]").getBoundingClientRect();
        return r.top >= b.top - 2 && r.top < b.bottom;`);
    await untilAfterTries(3, "the footnote scrolled into view", async () => {
      await app.exec(`${PREVIEW_SCROLLER}.scrollTop = 0`);
      const ref = await pointInPreview(app, `(() => { const a = deepAll(".footnote-reference a")[0]; a?.scrollIntoView({ block: "center" }); return a; })()`);
      await clickAt(app, ref.x, ref.y);
      return waitFor(footnoteInView, { timeoutMs: 5000, what: "the footnote scrolled into view" });
    });
    // Scrolling the preview leads the editor, from inside its frame. (A scroll that begins
    // while the editor leads is not followed; the next one is.)
    await untilAfterTries(3, "the editor following the preview", async () => {
      await app.exec(`${PREVIEW_SCROLLER}.scrollTop = 0`);
      await sleep(300);
      await app.exec(`const p = ${PREVIEW_SCROLLER}; p.scrollTop = p.scrollHeight;`);
      return waitFor(
        () => app.exec(`const t = document.querySelector("[data-testid=editor-textarea]"); return t.scrollTop > 0 && t.scrollTop >= t.scrollHeight - t.clientHeight - 2;`),
        { timeoutMs: 5000, what: "the editor following the preview" },
      );
    });
    // A real click on a web link reaches the opener exactly once.
    await sleep(300);
    await app.exec(`${PREVIEW_SCROLLER}.scrollTop = 0`);
    const out = await pointInPreview(app, `deepAll("a").find((x) => x.textContent === "out")`);
    await clickAt(app, out.x, out.y);
    await waitFor(() => app.openerLog().length > 0, { what: "the opener" });
    await sleep(500);
    assert.deepEqual(app.openerLog(), [{ url: "https://example.invalid/clicked" }]);
  });
});

test("themes, KaTeX and Mermaid styles reach the preview's content", LIMIT, async () => {
  const doc = "# Look\n\nInline $x^2$.\n\n```mermaid\ngraph TD; A-->B\n```\n\n<span id=\"green\" style=\"color: rgb(0, 128, 0)\">green</span>\n";
  await withNote(doc, async (app) => {
    await waitFor(() => exists(app, "[data-testid=preview-content] .mermaid-rendered svg"), { what: "the diagram", timeoutMs: 20000 });
    const look = await app.exec(`${DEEP_ALL}; const q = (s) => deepAll(s)[0];
      return { h1: getComputedStyle(q("[data-testid=preview-content] h1")).color, body: getComputedStyle(document.body).color,
               katex: getComputedStyle(q(".katex")).fontFamily, mermaid: getComputedStyle(q(".mermaid-rendered")).display,
               span: getComputedStyle(q("#green")).color };`);
    assert.equal(look.h1, look.body);
    assert.match(look.katex, /KaTeX_Main/);
    assert.equal(look.mermaid, "flex");
    assert.equal(look.span, "rgb(0, 128, 0)");
    assert.deepEqual(await texts(app, "[data-testid=preview-content] h1"), ["Look"]);
    // A theme's colours are custom properties on the root: a new one reaches the content.
    await app.exec(`document.documentElement.style.setProperty("--color-text", "rgb(1, 2, 3)")`);
    const other = await app.exec(`${DEEP_ALL}; return [getComputedStyle(deepAll("[data-testid=preview-content] h1")[0]).color, getComputedStyle(document.body).color];`);
    assert.deepEqual(other, ["rgb(1, 2, 3)", "rgb(1, 2, 3)"]);
  }, { name: "look.md" });
});

test("a long note with many formulas builds inside the preview's box, and an edit typed meanwhile shows typeset", LIMIT, async () => {
  const BLOCKS = 150;
  const body = Array.from({ length: BLOCKS }, (_, i) => `Block ${i}: $a_{${i}}^2$ and $\\frac{${i}}{2}$.`);
  await withNote(["# Long", "", ...body.flatMap((b) => [b, ""])].join("\n"), async (app) => {
    await waitText(app, "[data-testid=preview-content] h1", "Long");
    // Typed with real keys at the end of the last block, while the first render may still
    // be building the blocks.
    await app.exec(`const t = document.querySelector("[data-testid=editor-textarea]"); t.focus();
      const end = t.value.trimEnd().length; t.setSelectionRange(end, end);`);
    await typeText(app, " Tail $z^3$");
    await waitFor(() => app.exec(`return document.querySelector("[data-testid=editor-textarea]").value.includes("Tail $z^3$")`), {
      what: "the keys in the editor",
    });
    await waitFor(() => app.exec(`${DEEP_ALL}; const p = deepAll("[data-testid=preview-content] > p").at(-1);
      return !!p && p.textContent.includes("Tail") && p.querySelectorAll(".katex").length === 3`), {
      what: "the typed formula typeset in the preview",
      timeoutMs: 60000,
    });
    const seen = await app.exec(`const content = ${PREVIEW_SCROLLER}.querySelector("[data-testid=preview-content]");
      const ps = [...content.querySelectorAll(":scope > p")];
      return { paragraphs: ps.length, typeset: ps.filter((p) => p.querySelectorAll(".katex").length >= 2).length,
               last: ps.at(-1).querySelectorAll(".katex").length,
               raw: ps.filter((p) => p.textContent.includes("$")).length,
               outside: document.querySelectorAll(".katex, [data-testid=preview-content]").length,
               pane: [...document.querySelector("[data-testid=preview]").querySelectorAll("*")].length };`);
    assert.deepEqual(seen, { paragraphs: BLOCKS, typeset: BLOCKS, last: 3, raw: 0, outside: 0, pane: 1 });
  }, { name: "long.md" });
});
