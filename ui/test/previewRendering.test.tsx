import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { usePreviewRendering } from "../src/hooks/usePreviewRendering";
import { STAGED_FROM, TextLoad } from "../src/lib/textLoad";
import { DocumentView } from "../src/state/documentView";
import { TabsStore, makeFileTab } from "../src/state/tabs";
import { mount, type Mounted } from "./render";

// The core's answer: the text's first characters, marked.
vi.mock("../src/platform", () => ({ invoke: vi.fn(async (_: string, a: { content: string }) => `<p>${a.content.slice(0, 3)}</p>`) }));

let m: Mounted | null = null;
afterEach(() => {
  m?.unmount();
  m = null;
});

function Shown({ view }: { view: DocumentView }) {
  return <div data-testid="html">{usePreviewRendering(view)}</div>;
}

const settle = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 20))));

describe("preview rendering of a long note", () => {
  function setup() {
    const load = new TextLoad();
    const tabs = new TabsStore(
      { tabs: [makeFileTab("/s.md", "sss"), makeFileTab("/l.md", "lll" + "x".repeat(STAGED_FROM))], active: 0 },
      { now: () => 7, onLeave: () => {}, focusEditor: () => {} },
    );
    const view = new DocumentView(tabs, () => 16, load);
    m = mount(<Shown view={view} />);
    const html = () => m!.container.querySelector("[data-testid=html]")!.textContent;
    // the long note shown while the editor is between its two steps
    const showLong = async () => {
      await act(async () => {
        tabs.switchTo(1);
        load.begin();
      });
      await settle();
    };
    return { load, tabs, html, showLong };
  }

  it("shows the answer once the editor has the whole text", async () => {
    const { load, tabs, html, showLong } = setup();
    await showLong();
    expect(html()).toBe("");
    await act(async () => load.done());
    await vi.waitFor(async () => {
      await settle();
      expect(html()).toBe("<p>lll</p>");
    });
    await act(async () => tabs.switchTo(0));
    expect(html()).toBe("<p>sss</p>");
  });

  it("never shows a held answer once another note is shown", async () => {
    const { load, tabs, html, showLong } = setup();
    await showLong();
    await act(async () => tabs.switchTo(0));
    expect(html()).toBe("<p>sss</p>");
    await act(async () => load.done());
    await settle();
    expect(html()).toBe("<p>sss</p>");
  });
});
