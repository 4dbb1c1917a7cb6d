import { describe, expect, it } from "vitest";
import { PreviewRenderer } from "../src/lib/previewRender";
import { reference } from "./previewReference";

const live = () => true;

describe("preview renderer", () => {
  it("keeps the nodes of unchanged blocks and replaces only the edited one", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render("<h1>T</h1>\n<p>a</p>\n<p>same</p>\n<p>same</p>", "/d/x.md", live);
    const [h1, , s1, s2] = Array.from(el.children);
    await r.render("<h1>T</h1>\n<p>ab</p>\n<p>same</p>\n<p>same</p>", "/d/x.md", live);
    const after = Array.from(el.children);
    expect(after.map((e) => e.textContent)).toEqual(["T", "ab", "same", "same"]);
    expect(after[0]).toBe(h1);
    expect(after[2]).toBe(s1);
    expect(after[3]).toBe(s2);
    expect(el.innerHTML).toBe("<h1>T</h1>\n<p>ab</p>\n<p>same</p>\n<p>same</p>");
  });

  it.each([
    ["insert at the start", "<p>0</p><p>1</p><p>2</p>", "<p>new</p><p>0</p><p>1</p><p>2</p>"],
    ["delete in the middle", "<p>0</p><p>1</p><p>2</p>", "<p>0</p><p>2</p>"],
    ["reorder", "<p>0</p><p>1</p><p>2</p>", "<p>2</p><p>0</p><p>1</p>"],
    ["to empty", "<p>0</p>", ""],
  ])("%s gives the same content as a fresh render", async (_n, a, b) => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render(a, null, live);
    await r.render(b, null, live);
    const fresh = document.createElement("div");
    await new PreviewRenderer(fresh).render(b, null, live);
    expect(el.innerHTML).toBe(fresh.innerHTML);
  });

  it("names and ids in the markup cannot clobber the parsing document", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render("<p>first</p>", null, live);
    await r.render(
      '<img name="createElement"><img name="body"><form name="importNode"></form><p id="createElement">second</p>',
      null,
      live,
    );
    expect(el.querySelector("p")?.textContent).toBe("second");
  });

  it("a style element before any text is kept", async () => {
    const el = document.createElement("div");
    await new PreviewRenderer(el).render("<style>p{color:red}</style><p>x</p>", null, live);
    expect(el.querySelector("style")?.textContent).toBe("p{color:red}");
  });

  it("a stale run never swaps", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render("<p>shown</p>", null, live);
    await r.render("<p>old run</p>", null, () => false);
    expect(el.textContent).toBe("shown");
  });

  it("cleans new blocks, top-level hostile ones included, and typesets math", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render('<script>window.__pwned=1</script><p onclick="x()">$x$</p><img src="a.png" onerror="x()">', "/n/d.md", live);
    expect(el.querySelector("script, [onclick], [onerror]")).toBeNull();
    expect(el.querySelector(".katex")).not.toBeNull();
    expect(el.querySelector("img")?.getAttribute("src")).toBe("vellora-image://localhost/n/a.png");
    expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it("another document path renders everything anew (image sources depend on it)", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el);
    await r.render('<p><img src="a.png"></p>', "/one/d.md", live);
    await r.render('<p><img src="a.png"></p>', "/two/d.md", live);
    expect(el.querySelector("img")?.getAttribute("src")).toBe("vellora-image://localhost/two/a.png");
  });
});

describe("sliced rendering", { timeout: 60000 }, () => {
  const docs: [string, string][] = [
    ["math in lists", "<ul>\n<li>$a^2$ and $b$</li>\n<li>plain</li>\n<li>$$\\sum_i x_i$$</li>\n</ul>\n<ol><li><p>$\\alpha$</p></li></ol>"],
    ["a formula across blocks", "<p>costs $5</p>\n<p>and $6 more</p>\n<p>$x$</p>"],
    ["errors", "<p>$\\frac{1}{$ broken and $\\unknowncommand{x}$</p>\n<p>$$\\begin{x}$$</p>"],
    ["next to code", '<p><code>$HOME</code> then $y$</p>\n<pre><code class="language-bash">export A="$B/c"\necho "$A is $C"\n</code></pre>\n<p>$z$ after</p>'],
    ["tables and display math", "<table><thead><tr><th>$t$</th></tr></thead><tbody><tr><td>$\\sqrt 2$</td></tr></tbody></table>\n<p>$$\ne^{i\\pi}\n$$</p>"],
    ["hostile markup beside math", '<p onclick="x()">$q$</p>\n<img src="a.png" onerror="x()">\n<p>$r$</p>'],
    ["markup left open across blocks", "<div>\n<p>$a$ <b>b\n</p>\n<p>$c$</p>\n</div>\n</b>\n<p>$d$</p>\n<p>$e$</p>"],
    ["a table moving text in front of itself", "<p>$a$</p>\n<table>\n<tr><td>$b$</td></tr>$c$\n</table>\n<p>$d$</p>"],
  ];
  const many = (html: string) => Array.from({ length: 6 }, (_, i) => html.replace(/\$([a-z])/, `$$$1_{${i}}`)).join("\n");

  async function whole(html: string, path: string | null = "/n/d.md") {
    const el = document.createElement("div");
    await new PreviewRenderer(el, { sliceMs: Infinity }).render(html, path, live);
    return el;
  }

  it.each(docs)("%s: sliced gives the same DOM as one pass over the whole document", async (_name, html) => {
    for (const doc of [html, many(html)]) {
      const want = await whole(doc);
      expect(want.innerHTML).toBe(reference(doc, "/n/d.md").innerHTML);
      const el = document.createElement("div");
      let yields = 0;
      const shownAtYields: string[][] = [];
      const r = new PreviewRenderer(el, {
        sliceMs: 0,
        progressiveBlocks: 3,
        yieldTo: async () => {
          yields++;
          shownAtYields.push(Array.from(el.childNodes, (n) => (n as Element).outerHTML ?? n.textContent ?? ""));
        },
      });
      await r.render(doc, "/n/d.md", live);
      expect(el.innerHTML).toBe(want.innerHTML);
      expect(yields).toBeGreaterThan(1);
      // What is shown while slicing is always a finished prefix of the final content.
      const final = Array.from(want.childNodes, (n) => (n as Element).outerHTML ?? n.textContent ?? "");
      for (const shown of shownAtYields) expect(final.slice(0, shown.length)).toEqual(shown);
    }
  });

  it("an edit after a sliced first render keeps the unchanged blocks and equals a fresh render", async () => {
    const el = document.createElement("div");
    const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 3, yieldTo: async () => {} });
    const a = many(docs[0][1]);
    await r.render(a, null, live);
    const first = el.firstElementChild;
    const at = a.lastIndexOf("plain");
    const b = a.slice(0, at) + "plain, edited" + a.slice(at + 5);
    await r.render(b, null, live);
    expect(el.firstElementChild).toBe(first);
    expect(el.innerHTML).toBe((await whole(b, null)).innerHTML);
  });

  it("a run made stale between slices stops and never swaps; the newer run's content stays", async () => {
    const el = document.createElement("div");
    let isLive = true;
    const r = new PreviewRenderer(el, {
      sliceMs: 0,
      progressiveBlocks: 1000,
      yieldTo: async () => {
        isLive = false;
      },
    });
    await r.render("<p>shown</p>", null, live);
    await r.render(many("<p>$late$</p>"), null, () => isLive);
    expect(el.textContent).toBe("shown");
  });

  it("an edit during a long first render takes over the blocks the stale run already built", async () => {
    const el = document.createElement("div");
    let yields = 0;
    let current = 1;
    const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 1000, yieldTo: async () => void yields++ });
    const doc = many("<p>$m$</p>");
    await r.render(doc, null, () => {
      return yields < 3; // goes stale half way
    });
    expect(el.innerHTML).toBe(""); // the stale run showed nothing
    yields = 0;
    current = 2;
    const edited = doc.replace("m_{5}", "n"); // the last paragraph, not built yet
    await r.render(edited, null, () => current === 2);
    // 3 of the 6 pieces (a paragraph and its line feed) were built by the stale run: only 3 are built anew
    expect(yields).toBe(3);
    expect(el.innerHTML).toBe((await whole(edited, null)).innerHTML);
  });

  it("an edit while a long note shown anew has shown only its top ends with the whole note", async () => {
    const el = document.createElement("div");
    let yields = 0;
    const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 3, yieldTo: async () => void yields++ });
    const doc = Array.from({ length: 12 }, (_, i) => `<p>$x_${i}$ para ${i}</p>\n`).join("");
    await r.render(doc, null, () => yields < 6); // stale after its top went up
    expect(el.children.length).toBe(3);
    // the edit lies in the top shown; the pieces after it are not the note's unchanged end
    const edited = doc.replace("para 1<", "para 1 edited<");
    await r.render(edited, null, live);
    expect(el.innerHTML).toBe((await whole(edited, null)).innerHTML);
  });

  it("a long note shown anew grows at its end in steps, each step a finished prefix", async () => {
    const el = document.createElement("div");
    const shown: number[] = [];
    const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 3, yieldTo: async () => void shown.push(el.children.length) });
    const doc = Array.from({ length: 40 }, (_, i) => `<p>$x_${i}$ para ${i}</p>\n`).join("");
    await r.render(doc, null, live);
    const steps = [...new Set(shown)].filter((n) => n > 0);
    // the top, then steps that at most double (layout is free here), before the last swap
    expect(steps).toEqual([3, 9, 21]);
    expect(el.innerHTML).toBe((await whole(doc, null)).innerHTML);
  });

  it("each growth step is sized so that its layout costs about the budget", async () => {
    const el = document.createElement("div");
    // A layout here costs 2 ms for each block added since the last one (against a 100 ms
    // budget: a loaded machine's stalls of a few ms must not decide the steps).
    let laidOut = 0;
    Object.defineProperty(el, "offsetHeight", {
      get() {
        const end = performance.now() + 2 * (el.children.length - laidOut);
        laidOut = el.children.length;
        while (performance.now() < end);
        return 0;
      },
    });
    const added: number[] = [];
    let before = 0;
    const r = new PreviewRenderer(el, {
      sliceMs: 0,
      progressiveBlocks: 4,
      growMs: 100,
      settle: async (c) => void c.offsetHeight,
      yieldTo: async () => {
        if (el.children.length !== before) added.push(el.children.length - before);
        before = el.children.length;
      },
    });
    const doc = Array.from({ length: 200 }, (_, i) => `<p>para ${i}</p>\n`).join("");
    await r.render(doc, null, live);
    // The top, then steps that at most double while cheap, and never more than the
    // budget buys (2 ms a block, 100 ms).
    expect(added[0]).toBe(4);
    expect(added[1]).toBeGreaterThan(4);
    for (let i = 1; i < added.length; i++) expect(added[i]).toBeLessThanOrEqual(Math.min(2 * added[i - 1], 50));
    expect(added.length).toBeGreaterThan(5);
    expect(el.innerHTML).toBe((await whole(doc, null)).innerHTML);
  });

  it("growth waits while the user is busy, then goes up in steps, and a run gone stale meanwhile shows nothing", async () => {
    const doc = Array.from({ length: 60 }, (_, i) => `<p>$y_${i}$ para ${i}</p>\n`).join("");
    const el = document.createElement("div");
    let busy = true;
    const steps: number[] = [];
    let before = 0;
    const record = () => {
      if (el.children.length !== before) steps.push(el.children.length - before);
      before = el.children.length;
    };
    const r = new PreviewRenderer(el, {
      sliceMs: 0,
      progressiveBlocks: 4,
      quiet: () => !busy,
      settle: async () => record(),
      yieldTo: async () => {
        // Nothing goes up while the user types; the building goes on.
        if (busy) expect(el.children.length).toBe(0);
      },
    });
    const done = r.render(doc, null, live);
    await new Promise((res) => setTimeout(res, 120));
    expect(el.children.length).toBe(0);
    busy = false;
    await done;
    record();
    // All of it was built while busy, yet it goes up in steps, not in one layout.
    expect(steps.length).toBeGreaterThan(2);
    expect(steps[0]).toBe(4);
    expect(el.innerHTML).toBe((await whole(doc, null)).innerHTML);

    const stale = document.createElement("div");
    let isLive = true;
    const r2 = new PreviewRenderer(stale, { sliceMs: 0, progressiveBlocks: 4, quiet: () => false, yieldTo: async () => {} });
    const waiting = r2.render(doc, null, () => isLive);
    await new Promise((res) => setTimeout(res, 120));
    isLive = false;
    await waiting;
    expect(stale.children.length).toBe(0);
  });

  it("a long note shown anew shows its top while the rest is still being typeset", async () => {
    const el = document.createElement("div");
    const counts: number[] = [];
    const r = new PreviewRenderer(el, { sliceMs: 0, progressiveBlocks: 3, yieldTo: async () => void counts.push(el.childNodes.length) });
    const doc = many("<p>$m$</p>"); // 6 pieces, 11 top-level nodes: 6 paragraphs and the line feeds between
    await r.render(doc, null, live);
    // the first 3 go up once a 4th is built (the newest may still be joined to the one before)
    expect(counts).toEqual([0, 0, 0, 6, 6, 6]);
    expect(el.childNodes.length).toBe(11);
    // an edit that keeps blocks swaps once, at the end
    counts.length = 0;
    await r.render(doc.replace("m_{5}", "n"), null, live);
    expect(counts).toEqual([11]);
  });
});
