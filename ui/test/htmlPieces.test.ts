import { describe, expect, it } from "vitest";
import { commonPrefix, commonSuffix } from "../src/lib/htmlPieces";
import { PreviewRenderer } from "../src/lib/previewRender";
import { reference as referenceAt } from "./previewReference";

const live = () => true;
const PATH = "/n/d.md";
const reference = (html: string) => referenceAt(html, PATH);

// The tree with every node spelled out: adjacent text nodes, which serialised markup
// would merge, stay apart (math is found per text node).
function shape(n: Node): string {
  if (n.nodeType === Node.TEXT_NODE) return JSON.stringify((n as Text).data);
  if (n.nodeType === Node.COMMENT_NODE) return `<!${JSON.stringify((n as Comment).data)}>`;
  if (n.nodeType !== Node.ELEMENT_NODE) return `#${n.nodeType}`;
  const e = n as Element;
  const attrs = Array.from(e.attributes, (a) => ` ${a.name}=${JSON.stringify(a.value)}`).join("");
  const kids = e.localName === "template" ? (e as HTMLTemplateElement).content.childNodes : e.childNodes;
  return `<${e.namespaceURI === "http://www.w3.org/1999/xhtml" ? "" : "ns:"}${e.localName}${attrs}>${Array.from(kids, shape).join("")}</>`;
}
const shapeOf = (el: HTMLElement) => Array.from(el.childNodes, shape);

async function pieces(html: string, before?: string): Promise<HTMLElement> {
  const el = document.createElement("div");
  const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 2, yieldTo: async () => {} });
  if (before !== undefined) await r.render(before, PATH, live);
  await r.render(html, PATH, live);
  return el;
}

// Markup where a cut at a line start is wrong: the parser is not clean there.
const hard: [string, string][] = [
  ["an open div", "<div>\n<p>a $x$</p>\n<p>b</p>\n"],
  ["an open paragraph", "<p>open\n<span>x</span>\n<p>b</p>\n<em>c</em>\n"],
  ["formatting to reopen", "<p><b>bold\n</p>\n<p>more $y$</p>\n<i>x</i>\n"],
  ["a link left open", '<p><a href="#x">link</p>\n<p>after</p>\n'],
  ["a comment over lines", "<!-- a\n<p>not</p>\n-->\n<p>after</p>\n"],
  ["an attribute over lines", '<p title="x\n<p>y">z</p>\n<p>w</p>\n'],
  ["a raw table", "<table>\n<tr><td>1</td></tr>\n<p>x</p>\n</table>\n<p>after</p>\n"],
  ["foreign content", "<svg>\n<p>x</p>\n<g>\n</svg>\n<p>y</p>\n<math>\n<mi>x</mi>\n<p>z</p>\n"],
  ["a form closed by its parent", "<div><form></div>\n<form><p>in</p></form>\n<p>z</p>\n"],
  ["raw text", "<textarea>\n<p>raw</p>\n</textarea>\n<style>\np{}\n</style>\n<p>$x$</p>\n<title>\n<b>t</b>\n</title>\n"],
  ["a select", "<select>\n<option>a\n<p>x</p>\n</select>\n<p>y</p>\n"],
  ["plain text to the end", "<p>a</p>\n<plaintext>\n<p>b</p>\n"],
  ["a marker left by an object", "<div><object></div>\n<p><b>x</p>\n<p>y</p>\n"],
  ["a template", "<template>\n<p>t</p>\n</template>\n<p>u</p>\n"],
  ["nested lists", "<ul>\n<li>a\n<ul>\n<li>b $q$</li>\n</ul>\n</li>\n<li>c</li>\n</ul>\n<p>d</p>\n"],
  ["a block of markup with blank lines", "<details>\n<summary>s</summary>\n<p>$x$</p>\n</details>\n<p>after</p>\n"],
  ["a line starting with a lone <", "<p>a</p>\n< 3 and $x$\n<p>b</p>\n</ 4>\n<p>c</p>\n"],
  ["a stray end tag", "<p>a</p>\n</p>\n<p>b</p>\n</br>\n"],
  ["text first", "text first $x$\n<p>a</p>\n</p>\n"],
  ["a style first", "<style>a{}</style>\n</p>\n<tr><td>x</td></tr>\n<p>y</p>\n"],
  ["a table row first", "<tr><td>x</td></tr>\n<p>y</p>\n"],
  ["upper-case raw text", "<STYLE>\n<p>in</p>\n</STYLE>\n<p>out</p>\n"],
  ["text a table moves in front of itself", "<table>\n<tr><td>1</td></tr>z\n<p>x $y$</p>\n</table>\n<p>after</p>\n"],
  ["markup cut short by the end", "<p>a</p>\n</"],
];

describe("HTML pieces", () => {
  it.each(hard)("%s: the pieces give the nodes one parse of the whole gives", async (_name, html) => {
    for (const doc of [html, html + html, "<p>lead</p>\n" + html + "<p>tail $t$</p>"]) {
      expect(shapeOf(await pieces(doc))).toEqual(shapeOf(reference(doc)));
    }
  });

  it.each(hard)("%s: an edit before, inside and after it gives what a fresh render gives", async (_name, html) => {
    const doc = "<p>lead $a$</p>\n" + html + "<p>tail</p>\n";
    const at = [5, doc.length >> 1, doc.length - 6];
    for (const i of at) {
      for (const edited of [doc.slice(0, i) + "z" + doc.slice(i), doc.slice(0, i) + doc.slice(i + 1), doc.slice(0, i) + "\n<p>new</p>\n" + doc.slice(i)]) {
        expect(shapeOf(await pieces(edited, doc))).toEqual(shapeOf(reference(edited)));
      }
    }
  });

  it("stays equal to one parse of the whole over random documents and edits", async () => {
    let seed = 11;
    const rnd = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const plain = ["<p>a $x$ b</p>\n", "<h2>h</h2>\n", "<ul>\n<li>i</li>\n<li>$j$</li>\n</ul>\n", "<pre><code>$A\n&lt;p&gt;\n</code></pre>\n", "<hr />\n", "<blockquote>\n<p>q</p>\n</blockquote>\n"];
    const pool = [...plain, ...plain, ...hard.map(([, h]) => h.slice(0, 1 + rnd(h.length)))];
    const el = document.createElement("div");
    const shown = new PreviewRenderer(el, { sliceMs: 0, yieldTo: async () => {} });
    let doc = "";
    for (let round = 0; round < 60; round++) {
      if (round % 15 === 0) doc = Array.from({ length: 8 + rnd(8) }, () => pool[rnd(pool.length)]).join("");
      else {
        const i = rnd(doc.length + 1);
        const cut = rnd(3) === 0 ? rnd(20) : 0;
        doc = doc.slice(0, i) + (rnd(2) ? pool[rnd(pool.length)] : "x") + doc.slice(i + cut);
      }
      await shown.render(doc, PATH, live);
      expect(shapeOf(el)).toEqual(shapeOf(reference(doc)));
    }
  });

  it("an edit keeps the nodes of the pieces before and after it", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el, { sliceMs: 0, yieldTo: async () => {} });
    const blocks = Array.from({ length: 20 }, (_, i) => `<p>block ${i} $x_${i}$</p>\n`);
    await r.render(blocks.join(""), PATH, live);
    const before = Array.from(el.children);
    blocks[10] = "<p>block ten, edited</p>\n";
    await r.render(blocks.join(""), PATH, live);
    const after = Array.from(el.children);
    // the edited paragraph too: it is changed in place
    for (let i = 0; i < 20; i++) expect(after[i]).toBe(before[i]);
    expect(after[10].textContent).toBe("block ten, edited");
  });

  it.each([
    ["", ""],
    ["abc", "abc"],
    ["abc", "abd"],
    ["abc", "xbc"],
    ["aaaa", "aa"],
    ["x".repeat(10000) + "1" + "y".repeat(9000), "x".repeat(10000) + "22" + "y".repeat(9000)],
  ])("common start and end of %j and %j", (a, b) => {
    const p = commonPrefix(a, b);
    const s = commonSuffix(a, b, Math.min(a.length, b.length) - p);
    let wantP = 0;
    while (wantP < Math.min(a.length, b.length) && a[wantP] === b[wantP]) wantP++;
    let wantS = 0;
    while (wantS < Math.min(a.length, b.length) - wantP && a[a.length - 1 - wantS] === b[b.length - 1 - wantS]) wantS++;
    expect([p, s]).toEqual([wantP, wantS]);
  });
});
