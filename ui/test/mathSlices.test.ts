import { describe, expect, it } from "vitest";
import { typesetMath } from "../src/lib/math";
import { FORMULA_BOUND, FORMULA_TOO_LARGE, typesetMathInSlices } from "../src/lib/mathSlices";

const fragment = (html: string) => {
  const t = document.createElement("template");
  t.innerHTML = html;
  const wrap = t.content.ownerDocument.createElement("div");
  wrap.append(t.content);
  return wrap;
};
const counting = () => {
  const o = { yields: 0, sliceMs: 0, isLive: () => true, yieldTo: async () => void o.yields++ };
  return o;
};
const many = (n: number) => Array.from({ length: n }, (_, i) => `$x_${i % 10}$`).join(" a&lt;b ");

describe("math typeset in slices", () => {
  it.each([
    ["inline and display in one node", "<p>a&lt;b and $x$ then $$y$$ &amp; $z$</p>"],
    ["nodes apart, code left alone", "<p>$a$</p><pre><code>$b$</code></pre><ul><li>$$\\sum_i c_i$$</li></ul>"],
    ["a formula KaTeX throws on or shows in its error style", "<p>$\\frac{$ and $\\href{javascript:x}{y}$</p>"],
    ["text the parser would change", "<p>a\r\nb $x$ c\r</p>"],
    ["no formula at all", "<p>$5</p>"],
    ["a paragraph of formulas past one chunk of markup", `<p>${many(400)}</p>`],
    ["a display element from the core, its TeX as written", '<p>$x$</p><div class="math-display">a &amp;= \\text{if $y$} \\\\\n= b</div><p>$$z$$</p>'],
  ])("%s: as typesetMath makes it", async (_name, html) => {
    const want = fragment(html);
    typesetMath(want);
    const got = fragment(html);
    expect(await typesetMathInSlices(got, counting())).not.toBeNull();
    expect(got.innerHTML).toBe(want.innerHTML);
  });

  it("gives the event loop its turns inside one paragraph, and stops when stale", async () => {
    const o = counting();
    const root = fragment(`<p>${many(800)}</p>`);
    expect(await typesetMathInSlices(root, o)).not.toBeNull();
    expect(o.yields).toBeGreaterThan(10);

    const stale = fragment(`<p>${many(800)}</p>`);
    let turns = 0;
    const before = stale.innerHTML;
    const stopped = await typesetMathInSlices(stale, { sliceMs: 0, yieldTo: async () => void turns++, isLive: () => turns < 3 });
    expect(stopped).toBeNull();
    expect(turns).toBe(3);
    // The paragraph is replaced only whole.
    expect(stale.innerHTML).toBe(before);
  });

  it("a formula across the parser's cut of a long text is found whole; text nodes cut elsewhere stay apart", async () => {
    const root = fragment("<p></p><p></p>");
    const [long, short] = Array.from(root.children);
    long.append("a".repeat(65536) + " $$x+", "y$$ b");
    short.append("$c", "$");
    expect(await typesetMathInSlices(root, counting())).not.toBeNull();
    expect(long.querySelectorAll(".katex-display")).toHaveLength(1);
    expect(short.querySelectorAll(".katex")).toHaveLength(0);
  });

  it("a formula past the bound shows as its source with the notice, the others typeset", async () => {
    const big = "x+".repeat(FORMULA_BOUND.texChars / 2 + 1) + "y";
    // Short TeX, long markup: a 30 x 30 matrix.
    const deep = "\\begin{matrix}" + Array.from({ length: 30 }, () => Array(30).fill("1").join(" & ")).join(" \\\\ ") + "\\end{matrix}";
    const root = fragment(`<p>$a$ then $$${big}$$ and $${deep}$ end</p>`);
    expect(await typesetMathInSlices(root, counting())).not.toBeNull();
    const boxes = Array.from(root.querySelectorAll(".math-too-large"));
    expect(boxes.map((b) => b.querySelector("code")!.textContent)).toEqual([`$$${big}$$`, `$${deep}$`]);
    expect(boxes.map((b) => b.querySelector(".math-notice")!.textContent)).toEqual([FORMULA_TOO_LARGE, FORMULA_TOO_LARGE]);
    expect(root.querySelectorAll(".katex")).toHaveLength(1);
    expect(root.querySelector("p")!.textContent!.endsWith(" end")).toBe(true);
  });

  it("a paragraph's formulas past its bound stay as written after one notice; the next paragraph is typeset", async () => {
    const n = FORMULA_BOUND.perText;
    const formulas = Array.from({ length: n + 3 }, (_, i) => `$x_{${i}}$`);
    const root = fragment(`<p>${formulas.join(" a&lt;b ")}</p><p>$y$</p>`);
    expect(await typesetMathInSlices(root, counting())).not.toBeNull();
    const [first, second] = Array.from(root.querySelectorAll("p"));
    expect(first.querySelectorAll(".katex")).toHaveLength(n);
    expect(Array.from(first.querySelectorAll(".math-notice"), (e) => e.textContent)).toEqual([FORMULA_TOO_LARGE]);
    // After the notice: the rest exactly as written, the text between them too.
    const rest = first.textContent!.slice(first.textContent!.indexOf(FORMULA_TOO_LARGE) + FORMULA_TOO_LARGE.length);
    expect(rest).toBe(" " + formulas.slice(n).join(" a<b "));
    expect(second.querySelectorAll(".katex")).toHaveLength(1);
  });

  it("a display element past the bound shows as its source with the notice", async () => {
    const deep = "\\begin{matrix}" + Array.from({ length: 30 }, () => Array(30).fill("1").join(" & ")).join(" \\\\\n") + "\\end{matrix}";
    const root = fragment(`<div class="math-display">${deep.replace(/&/g, "&amp;")}</div><p>$a$</p>`);
    expect(await typesetMathInSlices(root, counting())).not.toBeNull();
    const block = root.querySelector("div.math-display")!;
    expect(block.querySelector(".math-too-large code")!.textContent).toBe(`$$${deep}$$`);
    expect(block.querySelector(".math-notice")!.textContent).toBe(FORMULA_TOO_LARGE);
    expect(root.querySelectorAll(".katex")).toHaveLength(1);
  });
});
