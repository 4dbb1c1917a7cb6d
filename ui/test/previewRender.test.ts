import { describe, expect, it } from "vitest";
import { PreviewRenderer } from "../src/lib/previewRender";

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
