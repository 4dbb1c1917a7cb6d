import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { usePreviewRendering } from "../src/hooks/usePreviewRendering";
import { STAGED_FROM, TextLoad } from "../src/lib/textLoad";
import { DocumentView } from "../src/state/documentView";
import { PreviewHtml } from "../src/state/previewHtml";
import { makeFileTab } from "../src/state/tabRecord";
import { TabsStore } from "../src/state/tabs";
import { pendingCore } from "./pendingCore";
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

describe("preview html store", () => {
  function setup() {
    const core = pendingCore();
    const tabs = new TabsStore({ tabs: [makeFileTab("/a.md", "aaa"), makeFileTab("/b.md", "bbb")], active: 0 }, { now: () => 7, onLeave: () => {}, focusEditor: () => {} });
    const view = new DocumentView(tabs, () => 16, new TextLoad());
    const store = new PreviewHtml({ invoke: core.invoke });
    return { core, tabs, view, store, stop: store.follow(view) };
  }

  it("shows only the newest request's answer, and typing waits for a pause", async () => {
    vi.useFakeTimers();
    try {
      const { core, tabs, view, store } = setup();
      view.renderActive();
      tabs.switchTo(1);
      expect(core.calls.map((c) => c.args.content)).toEqual(["aaa", "bbb"]);
      const [a, b] = core.calls.splice(0);
      b.resolve("<p>b</p>");
      a.resolve("<p>a</p>");
      await vi.advanceTimersByTimeAsync(0);
      expect(store.getSnapshot()).toBe("<p>b</p>");
      view.edit("bbb1");
      view.edit("bbb12");
      await vi.advanceTimersByTimeAsync(149);
      expect(core.calls).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(core.calls.map((c) => c.args.content)).toEqual(["bbb12"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows a failure as its text, never as markup, and stops answering once left", async () => {
    const { core, view, store, stop } = setup();
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    view.renderActive();
    await core.fail("parse_markdown", '<img src=x onerror="window.ran=1">');
    const shown = document.createElement("div");
    shown.innerHTML = store.getSnapshot();
    expect(shown.querySelector("img")).toBeNull();
    expect(shown.firstElementChild?.className).toBe("text-red-500");
    expect(shown.textContent).toBe('Error parsing markdown: <img src=x onerror="window.ran=1">');
    log.mockRestore();
    stop();
    view.renderActive();
    expect(core.calls).toEqual([]);
  });
});
