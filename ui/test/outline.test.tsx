import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import Sidebar from "../src/components/Sidebar";
import { mount, type Mounted } from "./render";

vi.mock("../src/platform", () => ({ invoke: vi.fn(() => new Promise(() => {})), confirm: vi.fn() }));

let m: Mounted | null = null;
afterEach(() => {
  m?.unmount();
  m = null;
  vi.useRealTimers();
  localStorage.clear();
});

const noop = () => {};
// The core's HTML of these notes: their "#" lines.
const htmlOf = (markdown: string) =>
  [...markdown.matchAll(/^(#{1,3}) (.*)$/gm)].map(([, h, t]) => `<h${h.length}>${t}</h${h.length}>`).join("\n");
const sidebar = (markdown: string) => (
  <Sidebar
    markdown={markdown}
    html={htmlOf(markdown)}
    onItemClick={noop}
    width={250}
    currentFilePath={null}
    explorerRootPaths={[]}
    onOpenFilePath={noop}
    onFileCreated={noop}
    onFileDeleted={noop}
    onFileRenamed={noop}
    hasWorkspace={false}
  />
);

const entries = () => [...document.querySelectorAll<HTMLElement>("[data-testid=outline-entry]")];
const busy = () => document.querySelector("[data-testid=outline-busy]") !== null;
const listHidden = () => entries()[0]?.parentElement?.classList.contains("invisible") ?? false;

describe("the outline", () => {
  it("stands a spinner in front of its list for 200 ms after a new text, then shows the new headings", () => {
    vi.useFakeTimers();
    const doc = Array.from({ length: 50 }, (_, i) => `## Part ${i}\n\ntext ${i}\n`).join("\n");
    m = mount(sidebar(doc));
    act(() => void vi.advanceTimersByTime(250));
    expect(busy()).toBe(false);
    const before = entries();
    expect(before.map((e) => e.textContent).slice(0, 2)).toEqual(["Part 0", "Part 1"]);

    // Typing at the end of the note: a new heading there.
    m.rerender(sidebar(doc + "\n## Tail\n"));
    expect(busy()).toBe(true);
    expect(listHidden()).toBe(true);
    act(() => void vi.advanceTimersByTime(250));
    expect(busy()).toBe(false);
    expect(listHidden()).toBe(false);
    const after = entries();
    expect(after.map((e) => e.textContent).at(-1)).toBe("Tail");
    // The unchanged headings kept their elements: nothing was built anew.
    expect(after.slice(0, 50).every((e, i) => e === before[i])).toBe(true);

    m.rerender(sidebar("no headings"));
    act(() => void vi.advanceTimersByTime(250));
    expect(entries()).toEqual([]);
    expect(document.body.textContent).toContain("No headings found.");
  });
});
