// The gutter's invisible copy follows edits by editing its lines' text nodes in place: a
// node replaced whole makes WebKit lay a long line out whole again on every key.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createRef } from "react";
import { Gutter, patchText, type GutterHandle } from "../src/components/Gutter";
import { rechunk, type LineChunk } from "../src/lib/lineChunks";
import { mount, type Mounted } from "./render";

describe("patchText", () => {
  it.each([
    ["typed at the end", "abc", "abcd"],
    ["typed at the start", "abc", "xabc"],
    ["typed in the middle", "abcdef", "abcXdef"],
    ["deleted", "abcdef", "abef"],
    ["replaced", "abcdef", "abXYZf"],
    ["repeated letters", "aaaa", "aaaaa"],
    ["to empty", "abc", ""],
    ["from one letter", "a", "bcd"],
    ["one astral sign for another", "x\u{1F600}y", "x\u{1F601}y"],
    ["unchanged", "same", "same"],
  ])("%s", (_, before, after) => {
    const node = document.createTextNode(before);
    patchText(node, after);
    expect(node.data).toBe(after);
  });

  it("touches only the changed stretch", () => {
    const long = "word ".repeat(20000);
    const node = document.createTextNode(long);
    const calls: [number, number, string][] = [];
    const replaceData = node.replaceData.bind(node);
    node.replaceData = (at, count, data) => {
      calls.push([at, count, data]);
      replaceData(at, count, data);
    };
    patchText(node, long + "q");
    patchText(node, "Q" + long + "q");
    expect(calls).toEqual([
      [long.length, 0, "q"],
      [0, 0, "Q"],
    ]);
  });
});

describe("the gutter's copy", () => {
  let m: Mounted | null = null;
  afterEach(() => {
    m?.unmount();
    m = null;
  });

  const show = (chunks: LineChunk[]) => (
    <Gutter chunks={chunks} activeLine={0} style={{ fontSize: 14, lineHeight: "22px" }} className="" handle={createRef<GutterHandle>()} />
  );
  const rows = () => [...m!.container.querySelectorAll(".invisible > div > div")] as HTMLElement[];

  const long = "x".repeat(100000);

  it("edits a line's own text node as the text changes, and shows every line", async () => {
    let text = `# Title\n\n${long}\nlast`;
    let chunks = rechunk([], null, text);
    m = mount(show(chunks));
    // the long line comes in in parts, a part a frame
    const first = rows()[2].textContent!.length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(long.length);
    await vi.waitFor(() => expect(rows().map((r) => r.textContent)).toEqual(["# Title", " ", long, "last"]), { timeout: 5000 });
    const node = rows()[2].firstChild as Text;
    // its text set whole (what a text child re-rendered does) is seen here
    const whole: string[] = [];
    for (const name of ["data", "nodeValue", "textContent"] as const) {
      const own = Object.getOwnPropertyDescriptor(CharacterData.prototype, name) ?? Object.getOwnPropertyDescriptor(Node.prototype, name)!;
      Object.defineProperty(node, name, {
        get: () => own.get!.call(node),
        set: (v: string) => {
          whole.push(name);
          own.set!.call(node, v);
        },
      });
    }

    const typed = `# Title\n\n${long}q\nlast`;
    chunks = rechunk(chunks, text, typed);
    text = typed;
    m.rerender(show(chunks));
    expect(rows()[2].firstChild).toBe(node);
    expect(rows()[2].textContent).toBe(long + "q");
    expect(whole).toEqual([]);

    // a new line below it: the long line keeps its node, the others follow
    const split = `# Title\n\n${long}q\nnew\nlast`;
    chunks = rechunk(chunks, text, split);
    m.rerender(show(chunks));
    expect(rows()[2].firstChild).toBe(node);
    expect(rows().map((r) => r.textContent)).toEqual(["# Title", " ", long + "q", "new", "last"]);
    for (const r of rows()) expect(r.childNodes.length).toBe(1);
    expect(whole).toEqual([]);
  });

  it("a long line typed into while its parts come in holds the whole new text", async () => {
    const text = `# Title\n\n${long}\nlast`;
    const chunks = rechunk([], null, text);
    m = mount(show(chunks));
    const node = rows()[2].firstChild as Text;
    expect(node.length).toBeLessThan(long.length);
    const typed = `# Title\n\n${long}q\nlast`;
    m.rerender(show(rechunk(chunks, text, typed)));
    expect(rows()[2].firstChild).toBe(node);
    expect(node.data).toBe(long + "q");
    // no part still to come lands after it
    await new Promise((r) => setTimeout(r, 200));
    expect(node.data).toBe(long + "q");
  });
});
