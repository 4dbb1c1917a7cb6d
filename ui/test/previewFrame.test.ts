import { afterEach, describe, expect, it, vi } from "vitest";
import { attachPreviewFrame, previewContent, type PreviewFrameHooks } from "../src/lib/previewBox";

const frames: { detach: () => void }[] = [];
afterEach(() => {
  for (const f of frames.splice(0)) f.detach();
  document.body.innerHTML = "";
  document.documentElement.removeAttribute("style");
});

function setup() {
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  const hooks = { current: { onScroll: vi.fn(), onClick: vi.fn() } satisfies PreviewFrameHooks };
  const box = attachPreviewFrame(frame, hooks);
  frames.push(box);
  return { frame, hooks, box, doc: frame.contentDocument! };
}

describe("the preview's frame", () => {
  it("is a standards-mode document whose root holds the content element", () => {
    const { box, doc } = setup();
    expect(doc.compatMode).toBe("CSS1Compat");
    expect(box.scroller).toBe(doc.documentElement);
    expect(previewContent(box.scroller)).toBe(box.content);
    expect(box.content.className).toContain("prose-custom");
  });

  it("passes keys on to the app's document, and what the app prevents the frame does not do", () => {
    const { doc } = setup();
    const seen: string[] = [];
    const onKey = (e: KeyboardEvent) => {
      seen.push(`${e.type} ${e.key} ${e.code} ctrl=${e.ctrlKey} shift=${e.shiftKey}`);
      if (e.key === "n") e.preventDefault();
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("keyup", onKey, true);
    try {
      const press = (init: KeyboardEventInit, type = "keydown") => {
        const e = new doc.defaultView!.KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
        doc.body.dispatchEvent(e);
        return e.defaultPrevented;
      };
      expect(press({ key: "n", code: "KeyN", ctrlKey: true })).toBe(true);
      // Shift+Tab as WebKitGTK sends it.
      expect(press({ key: "Unidentified", code: "Tab", shiftKey: true })).toBe(false);
      expect(press({ key: "Control", code: "ControlLeft" }, "keyup")).toBe(false);
      expect(seen).toEqual([
        "keydown n KeyN ctrl=true shift=false",
        "keydown Unidentified Tab ctrl=false shift=true",
        "keyup Control ControlLeft ctrl=false shift=false",
      ]);
    } finally {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("keyup", onKey, true);
    }
  });

  it("keeps links from navigating, hands clicks to the App and tells the app's document", () => {
    const { box, hooks, frame } = setup();
    box.content.innerHTML = '<p><a href="https://example.invalid/x">out</a> text</p>';
    const outside = vi.fn();
    frame.addEventListener("click", outside);
    const a = box.content.querySelector("a")!;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    a.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(hooks.current.onClick).toHaveBeenCalledWith(click);
    expect(outside).toHaveBeenCalledTimes(1);
    // A click on plain text is not prevented.
    const plain = new MouseEvent("click", { bubbles: true, cancelable: true });
    box.content.querySelector("p")!.dispatchEvent(plain);
    expect(plain.defaultPrevented).toBe(false);
  });

  it("follows the app's theme, and a document's named images shadow nothing it uses", async () => {
    const { box, doc } = setup();
    document.documentElement.style.setProperty("--color-text", "rgb(1, 2, 3)");
    await Promise.resolve();
    expect(doc.documentElement.style.getPropertyValue("--color-text")).toBe("rgb(1, 2, 3)");
    expect(doc.documentElement.classList.contains("preview-document")).toBe(true);
    box.content.innerHTML = '<img name="body"><img name="addEventListener"><img name="removeEventListener"><img name="documentElement">';
    document.documentElement.style.setProperty("--color-text", "rgb(4, 5, 6)");
    await Promise.resolve();
    expect(box.scroller.style.getPropertyValue("--color-text")).toBe("rgb(4, 5, 6)");
    const b = frames.pop()!;
    expect(() => b.detach()).not.toThrow();
  });
});
