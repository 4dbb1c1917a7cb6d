// Documents from elsewhere, as an attacker would write them, in the real window: a
// diagram's own configuration cannot restyle the app or report what its elements hold,
// and a picture that claims 64 GB cannot end the program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { closeSync, openSync, ftruncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { DEEP_ALL, LIMIT, PREVIEW_SCROLLER, appReady, count, exists, press, texts, waitText } from "./views-helpers.mjs";

// A loopback server that records every request it gets.
async function recordingServer() {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { "Content-Type": "text/css" });
    res.end("");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { hits, base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// Rules that would style the app's tabs and the note's own paragraph, and send the tabs'
// titles (their paths) away, once they escape the diagram's own scope.
// The last matches in whatever document the diagram is drawn.
const leak = (u, name) =>
  `[title*="/"]{background-image:url(${u}/${name})} [data-testid=tab-caption]{outline:7px solid rgb(1, 2, 3);background:url(${u}/${name}-caption)} .probe{color:rgb(1, 2, 3)} html{background:url(${u}/${name}-document)}`;

// Each closes the diagram's scope where Mermaid's brace count sees none: a brace in a
// comment, in a string, in an attribute selector, in url() or escaped.
// Each starts with a rule that stays inside the diagram's scope: it shows whether the
// configuration reached the diagram's style at all.
const escapes = (u) => ({
  comment: `.from-config{color:red} /* { */ } ${leak(u, "comment")} x{ /* } */`,
  string: `.from-config{color:red} a{content:"{"}} ${leak(u, "string")} b{content:"}"`,
  attribute: `.from-config{color:red} x[title*="{"]{} } ${leak(u, "attribute")} y{ [title*="}"]`,
  url: `.from-config{color:red} x{background:url({)} } ${leak(u, "url")} y{background:url(})`,
  escaped: `.from-config{color:red} x\\{{} } ${leak(u, "escaped")} y{ z\\}`,
});

const fence = (body) => ["```mermaid", ...body, "```", ""];

function hostileNote(u) {
  const blocks = [];
  for (const [name, css] of Object.entries(escapes(u))) {
    blocks.push(...fence(["---", "config:", `  themeCSS: ${JSON.stringify(css)}`, "---", `graph TD; A${name}-->B`]));
    // The directive's arguments are read with single quotes turned double: none in it.
    blocks.push(...fence([`%%{init: {"themeCSS": ${JSON.stringify(css)}}}%%`, `graph LR; C${name}-->D`]));
  }
  const comment = escapes(u).comment;
  blocks.push(...fence([`%%{init: {"fontFamily": ${JSON.stringify(comment)}, "themeVariables": {"primaryColor": "red} * {color: red"}}}%%`, "graph TD; E-->F"]));
  blocks.push(...fence(["---", "config:", `  themeVariables:`, `    fontFamily: ${JSON.stringify(comment)}`, "---", "graph TD; G-->H"]));
  // A class definition goes into the diagram's style sheet as written.
  blocks.push(...fence(["stateDiagram-v2", "  [*] --> Still", `  classDef bad fill:red}} ${leak(u, "classdef")} y{fill:blue`, "  class Still bad"]));
  return ["# Hostile diagrams", "", '<p class="probe">probe</p>', "", ...blocks].join("\n");
}

test("a diagram's configuration and class definitions restyle nothing of the app or the note and load nothing; the diagrams are drawn", LIMIT, async () => {
  const server = await recordingServer();
  try {
    const dirs = makeDirs();
    const other = join(dirs.work, "private plans.md");
    writeFileSync(other, "# Plans\n\nSecret text.\n");
    const note = join(dirs.work, "diagrams.md");
    writeFileSync(note, hostileNote(server.base));
    const diagrams = (hostileNote(server.base).match(/```mermaid/g) ?? []).length;
    await withApp({ dirs, args: [other], dialogs: [note] }, async (app) => {
      await appReady(app);
      await waitText(app, "[data-testid=preview-content] h1", "Plans");
      await press(app, "Control+o");
      await waitText(app, "[data-testid=preview-content] h1", "Hostile diagrams");
      // Diagrams are drawn as they come near the view: each waiting one is brought there.
      await waitFor(async () => {
        await app.exec(`${PREVIEW_SCROLLER}.querySelector("[data-testid=preview-content] .mermaid-pending")?.scrollIntoView();`);
        return (await count(app, "[data-testid=preview-content] .mermaid-rendered svg")) === diagrams;
      }, {
        what: `all ${diagrams} diagrams drawn`,
        timeoutMs: 60000,
      });
      assert.equal(await count(app, "[data-testid=preview-content] .mermaid-error"), 0);
      await sleep(1000);
      assert.deepEqual(server.hits, []);

      const seen = await app.exec(`${DEEP_ALL};
        const tabs = [...document.querySelectorAll("[data-testid=tab], [data-testid=tab-caption]")];
        const frame = document.querySelector("[data-testid=diagram-document]");
        return {
          tabs: tabs.map((t) => { const s = getComputedStyle(t); return [s.outlineColor, s.backgroundImage]; }),
          probe: getComputedStyle(deepAll("p.probe")[0]).color,
          heading: getComputedStyle(deepAll("[data-testid=preview-content] h1")[0]).color,
          leftInFrame: frame ? frame.contentDocument.body.children.length : -1,
          styles: deepAll("[data-testid=preview-content] .mermaid-rendered style").map((s) => s.textContent),
          ids: deepAll("[data-testid=preview-content] .mermaid-rendered svg").map((s) => s.id),
        };`);
      assert.ok(seen.tabs.length >= 4, JSON.stringify(seen.tabs));
      for (const [outline, background] of seen.tabs) {
        assert.notEqual(outline, "rgb(1, 2, 3)");
        assert.equal(background, "none");
      }
      assert.equal(seen.probe, seen.heading);
      // The diagram document holds nothing once a diagram is drawn.
      assert.equal(seen.leftInFrame, 0);
      // What each diagram's style sheet kept applies inside that diagram only.
      seen.styles.forEach((css, i) => {
        assert.ok(!css.includes("title*="), css);
        assert.ok(!css.includes("from-config"), css);
        assert.ok(!css.includes(server.base), css);
        for (const selector of css.split("}").map((r) => r.split("{")[0].trim()).filter((s) => s && !s.startsWith("@") && !/^(from|to|\d+%)/.test(s)))
          assert.ok(selector.split(",").every((s) => s.trim().startsWith("#" + seen.ids[i])), selector);
      });
      // Mermaid's dark theme still colours them: its node fill.
      const fill = await app.exec(`${DEEP_ALL}; const r = deepAll("[data-testid=preview-content] .mermaid-rendered svg .node rect")[0];
        return r ? getComputedStyle(r).fill : null;`);
      assert.equal(fill, "rgb(31, 32, 32)");
    });
  } finally {
    await server.close();
  }
});

test("a picture that claims 64 GB shows broken; the window answers and the other tabs keep their text", LIMIT, async () => {
  const dirs = makeDirs();
  const big = join(dirs.work, "big.png");
  const fd = openSync(big, "w");
  ftruncateSync(fd, 64 * 1024 ** 3);
  closeSync(fd);
  const other = join(dirs.work, "kept.md");
  writeFileSync(other, "# Kept\n\nText that must survive.\n");
  const note = join(dirs.work, "picture.md");
  writeFileSync(note, "# Picture\n\n![huge](big.png)\n");
  await withApp({ dirs, args: [other], dialogs: [note] }, async (app) => {
    await appReady(app);
    await waitText(app, "[data-testid=preview-content] h1", "Kept");
    await app.exec("const ta = document.querySelector('[data-testid=editor-textarea]'); ta.focus(); ta.setSelectionRange(ta.value.length, ta.value.length);");
    await press(app, "Control+o");
    await waitText(app, "[data-testid=preview-content] h1", "Picture");
    await waitFor(() => app.exec(`${DEEP_ALL}; const i = deepAll("[data-testid=preview-content] img")[0]; return !!i && i.complete && i.naturalWidth === 0`), {
      what: "the picture in its broken form",
      timeoutMs: 20000,
    });
    // Still the same program: the tab opened before it answers with its text.
    const captions = await texts(app, "[data-testid=tab-caption]");
    assert.ok(captions.includes("kept.md") && captions.includes("picture.md"), captions.join(", "));
    await app.exec(`[...document.querySelectorAll("[data-testid=tab]")].find((t) => t.textContent.includes("kept.md")).click()`);
    await waitText(app, "[data-testid=preview-content] h1", "Kept");
    assert.equal(await app.exec("return document.querySelector('[data-testid=editor-textarea]').value"), "# Kept\n\nText that must survive.\n");
    assert.ok(await exists(app, "[data-testid=app]"));
  });
});
