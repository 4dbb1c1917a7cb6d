import { describe, expect, it } from "vitest";
import { PreviewRenderer, REVEAL_FORMULAS } from "../src/lib/previewRender";
import { reference } from "./previewReference";

const live = () => true;
const formulas = (n: number, tag = "a") => Array.from({ length: n }, (_, i) => `$${tag}_${i % 7}$`).join(" and ");
const settled = async (el: HTMLElement, want: string) => {
  for (let i = 0; i < 400 && el.innerHTML !== want; i++) await new Promise((r) => setTimeout(r, 5));
  return el.innerHTML;
};

describe("a paragraph of many formulas", () => {
  it("goes up in steps, its start first, and ends as the whole note typeset at once", async () => {
    const html = `<h1>T</h1>\n<p>${formulas(3 * REVEAL_FORMULAS)}</p>\n<p>after</p>`;
    const el = document.createElement("div");
    const seen: number[] = [];
    const r = new PreviewRenderer(el, { settle: async () => void seen.push(el.querySelectorAll(".katex").length) });
    await r.render(html, null, live);
    // The rest of the note is up at once, the paragraph's formulas in steps.
    expect(el.querySelector("h1")?.textContent).toBe("T");
    expect(el.lastElementChild?.textContent).toBe("after");
    const want = reference(html, null).innerHTML;
    expect(await settled(el, want)).toBe(want);
    expect(seen.length).toBeGreaterThan(2);
    for (let i = 1; i < seen.length; i++) expect(seen[i]).toBeGreaterThanOrEqual(seen[i - 1]);
    expect(seen[0]).toBeLessThan(3 * REVEAL_FORMULAS);
  });

  it("an edit elsewhere keeps it going up; an edit in it starts it anew; both end whole", async () => {
    const big = `<p>${formulas(3 * REVEAL_FORMULAS)}</p>`;
    const el = document.createElement("div");
    let steps = 0;
    const r = new PreviewRenderer(el, { settle: async () => void steps++ });
    await r.render(`${big}\n<p>x</p>`, "/n.md", live);
    const para = el.firstElementChild;
    await r.render(`${big}\n<p>xy</p>`, "/n.md", live);
    expect(el.firstElementChild).toBe(para);
    const first = reference(`${big}\n<p>xy</p>`, "/n.md").innerHTML;
    expect(await settled(el, first)).toBe(first);

    const edited = `<p>${formulas(3 * REVEAL_FORMULAS, "b")}</p>\n<p>xy</p>`;
    await r.render(edited, "/n.md", live);
    const want = reference(edited, "/n.md").innerHTML;
    expect(await settled(el, want)).toBe(want);
    expect(steps).toBeGreaterThan(2);
  });
});
