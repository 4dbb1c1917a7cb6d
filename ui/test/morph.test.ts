import { describe, expect, it } from "vitest";
import { morphNode } from "../src/lib/morph";
import { PreviewRenderer } from "../src/lib/previewRender";
import { reference } from "./previewReference";

const live = () => true;

function parse(html: string): Element {
  const t = document.createElement("template");
  t.innerHTML = html;
  return t.content.firstElementChild!;
}

describe("changing a shown node into a new one", () => {
  // [case, old, new, whether the old element itself stays]
  it.each([
    ["text changed", "<p>abc</p>", "<p>abXc</p>", true],
    ["text beside markup", "<p>a <b>b</b> c</p>", "<p>a <b>bb</b> cc</p>", true],
    ["an attribute value", '<p class="a" title="x">t</p>', '<p class="a" title="y">t</p>', true],
    ["attributes in another order", '<p class="a" title="x">t</p>', '<p title="x" class="a">t</p>', false],
    ["an attribute added", '<p class="a">t</p>', '<p class="a" id="i">t</p>', false],
    ["an attribute removed", '<p class="a" id="i">t</p>', '<p class="a">t</p>', false],
    ["a child inserted in the middle", "<ul><li>a</li><li>c</li></ul>", "<ul><li>a</li><li>b</li><li>c</li></ul>", true],
    ["children removed", "<ul><li>a</li><li>b</li><li>c</li></ul>", "<ul><li>c</li></ul>", true],
    ["a child of another kind", "<p><em>x</em></p>", "<p><strong>x</strong></p>", true],
    ["text turned into an element", "<p>x</p>", "<p><code>x</code></p>", true],
    ["an image source", '<p><img src="a.png"></p>', '<p><img src="b.png"></p>', true],
    ["a video", '<div><video src="a.mp4"></video></div>', '<div><video src="b.mp4"></video></div>', true],
    ["a template's content", "<div><template><p>a</p></template></div>", "<div><template><p>b</p></template></div>", true],
    ["an svg attribute", '<div><svg viewBox="0 0 1 1"><path d="M0 0"/></svg></div>', '<div><svg viewBox="0 0 1 1"><path d="M1 1"/></svg></div>', true],
    ["a namespaced attribute", '<div><svg><use xlink:href="#a"/></svg></div>', '<div><svg><use xlink:href="#b"/></svg></div>', true],
    ["nothing changed", "<p>same <i>x</i></p>", "<p>same <i>x</i></p>", true],
  ])("%s", (_name, a, b, kept) => {
    const host = document.createElement("div");
    const old = parse(a);
    host.append(old);
    const nu = parse(b);
    const want = nu.outerHTML;
    const wantTemplate = nu.querySelector("template")?.innerHTML;
    const result = morphNode(old, nu);
    expect(host.innerHTML).toBe(want);
    expect(host.firstChild).toBe(result);
    expect(result === old).toBe(kept);
    if (wantTemplate !== undefined) expect(host.querySelector("template")!.innerHTML).toBe(wantTemplate);
  });

  it("a node whose state is its own is replaced, the nodes around it are kept", () => {
    const host = document.createElement("div");
    const old = parse('<div><p>a</p><video src="a.mp4"></video><p>b</p></div>');
    host.append(old);
    const [p1, video, p2] = Array.from(old.children);
    morphNode(old, parse('<div><p>a</p><video src="b.mp4"></video><p>b</p></div>'));
    const now = Array.from(old.children);
    expect(now[0]).toBe(p1);
    expect(now[1]).not.toBe(video);
    expect(now[2]).toBe(p2);
  });
});

describe("the preview changes edited blocks in place", () => {
  it("typing beside a formula changes only that text: the paragraph and the formula's nodes stay", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    const doc = (t: string) => `<h1>T</h1>\n<p>before $x^2$ ${t}</p>\n<p>$y$ after</p>`;
    await r.render(doc("typed"), "/n/d.md", live);
    const p = el.children[1];
    const formula = p.querySelector(".katex")!;
    const deepest = formula.querySelector(".mord")!;
    await r.render(doc("typed more"), "/n/d.md", live);
    expect(el.children[1]).toBe(p);
    expect(p.querySelector(".katex")).toBe(formula);
    expect(formula.querySelector(".mord")).toBe(deepest);
    expect(el.innerHTML).toBe(reference(doc("typed more"), "/n/d.md").innerHTML);
  });

  // Each edit ends exactly as a fresh render of the new text, whatever was reused.
  it.each([
    ["a formula changed", "<p>$a+b$ x</p>\n<p>z</p>", "<p>$a+c$ x</p>\n<p>z</p>"],
    ["a paragraph split", "<p>one two</p>\n<p>z</p>", "<p>one</p>\n<p>two</p>\n<p>z</p>"],
    ["a paragraph removed", "<p>a</p>\n<p>b</p>\n<p>c</p>", "<p>a</p>\n<p>c</p>"],
    ["a heading's level", "<h1>t</h1>\n<p>z</p>", "<h2>t</h2>\n<p>z</p>"],
    ["a list item added", "<ul>\n<li>a</li>\n</ul>\n<p>z</p>", "<ul>\n<li>a</li>\n<li>$b$</li>\n</ul>\n<p>z</p>"],
    ["a table cell", "<table><tr><td>1</td></tr></table>\n<p>z</p>", "<table><tr><td>$2$</td></tr></table>\n<p>z</p>"],
    ["hostile markup typed", "<p>a</p>\n<p>z</p>", '<p onclick="x()">a<img src="q.png" onerror="x()"></p>\n<p>z</p>'],
  ])("%s", async (_name, a, b) => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render(a, "/n/d.md", live);
    await r.render(b, "/n/d.md", live);
    expect(el.innerHTML).toBe(reference(b, "/n/d.md").innerHTML);
    expect(el.querySelector("[onclick], [onerror]")).toBeNull();
  });

  it("a shown block taken over while a note is shown anew is never shown again under its own text", async () => {
    const el = document.createElement("div");
    const opts = { sliceMs: 0, progressiveBlocks: 3, yieldTo: async () => {} };
    const r = new PreviewRenderer(el, opts);
    const p = (i: number | string) => `<p>$x_${i}$ para ${i}</p>\n`;
    const a = Array.from({ length: 8 }, (_, i) => p(i)).join("");
    await r.render(a, "/n/d.md", live);
    // The first five pieces and the last change, so nothing is kept in place and the top
    // is shown early; the new paragraphs take over the old first ones, whose text comes
    // back at the end and must be built again.
    const b = Array.from({ length: 5 }, (_, i) => p(`n${i}`)).join("") + p(5) + p(6) + p(1);
    await r.render(b, "/n/d.md", live);
    expect(el.innerHTML).toBe(reference(b, "/n/d.md").innerHTML);
  });

  it("seeded random edits always end as a fresh render", async () => {
    let seed = 7;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const bits = ["<p>word $x$</p>\n", "<h2>head</h2>\n", "<ul>\n<li>a $b$</li>\n</ul>\n", "<p><em>e</em> and <code>$c$</code></p>\n", "<blockquote>\n<p>q</p>\n</blockquote>\n"];
    const el = document.createElement("div");
    const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 4, yieldTo: async () => {} });
    let doc = Array.from({ length: 12 }, () => bits[Math.floor(rand() * bits.length)]).join("");
    await r.render(doc, null, live);
    for (let step = 0; step < 40; step++) {
      const at = Math.floor(rand() * doc.length);
      const what = rand();
      if (what < 0.4) doc = doc.slice(0, at) + "zq".slice(0, 1 + Math.floor(rand() * 2)) + doc.slice(at);
      else if (what < 0.6) doc = doc.slice(0, at) + doc.slice(at + 1 + Math.floor(rand() * 8));
      else {
        const i = doc.lastIndexOf("\n", at) + 1;
        doc = doc.slice(0, i) + bits[Math.floor(rand() * bits.length)] + doc.slice(i);
      }
      await r.render(doc, null, live);
      expect(el.innerHTML).toBe(reference(doc, null).innerHTML);
    }
  });
});
