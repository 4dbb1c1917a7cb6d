import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScrollCoupling } from "../src/hooks/useScrollCoupling";

// A scroller that clamps and rounds its place as a real one does.
const scroller = (scrollHeight: number, clientHeight = 100) => {
  let top = 0;
  return {
    scrollHeight,
    clientHeight,
    get scrollTop() {
      return top;
    },
    set scrollTop(v: number) {
      top = Math.round(Math.min(Math.max(0, v), scrollHeight - clientHeight));
    },
  };
};

// The user has scrolled the editor to the middle; the preview has been moved there.
const scrolledEditor = () => {
  const c = new ScrollCoupling();
  const editor = scroller(1100);
  const preview = scroller(2100);
  editor.scrollTop = 500;
  c.couple("editor", editor, preview);
  return { c, editor, preview };
};

describe("scroll coupling", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it("the scrolled side moves the other by proportion, and the other's answer is ignored", () => {
    const { c, editor, preview } = scrolledEditor();
    expect(preview.scrollTop).toBe(1000);
    c.couple("preview", preview, editor); // its answer, inside the lead window
    expect(editor.scrollTop).toBe(500);
  });

  it("an answer that comes after the lead window does not drag the scrolled side back", () => {
    const { c, editor, preview } = scrolledEditor();
    // A slow frame: the user goes on scrolling the editor before the preview answers.
    vi.advanceTimersByTime(80);
    editor.scrollTop = 600;
    const late = preview.scrollTop;
    vi.advanceTimersByTime(80);
    expect(late).toBe(1000);
    c.couple("preview", preview, editor); // the late answer to 500
    expect(editor.scrollTop).toBe(600);
    c.couple("editor", editor, preview);
    expect(preview.scrollTop).toBe(1200);
  });

  it("once answered, the other side leads again when the user scrolls it", () => {
    const { c, editor, preview } = scrolledEditor();
    vi.advanceTimersByTime(80);
    c.couple("preview", preview, editor); // the answer
    preview.scrollTop = 400;
    c.couple("preview", preview, editor);
    expect(editor.scrollTop).toBe(200);
    c.couple("editor", editor, preview); // the editor's answer
    expect(preview.scrollTop).toBe(400);
    // Later the user scrolls the editor again: it leads, and the preview's answer is ignored.
    vi.advanceTimersByTime(80);
    editor.scrollTop = 300;
    c.couple("editor", editor, preview);
    expect(preview.scrollTop).toBe(600);
    vi.advanceTimersByTime(80);
    c.couple("preview", preview, editor);
    expect(editor.scrollTop).toBe(300);
  });
});
