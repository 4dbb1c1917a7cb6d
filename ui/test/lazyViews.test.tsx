import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import CommandPalette, { type CommandPaletteProps } from "../src/components/CommandPalette";
import { lazyView, useLazyView, type LazyView } from "../src/hooks/useLazyView";
import { paletteKeys, tabViewKeys } from "../src/lib/heldKeys";
import { mount, type Mounted } from "./render";

let m: Mounted | undefined;
afterEach(() => {
  m?.unmount();
  m = undefined;
  paletteKeys.take();
  tabViewKeys.take();
  document.body.replaceChildren();
});

function paletteProps(): CommandPaletteProps {
  const names = [
    "onNewFile", "onOpenFile", "onOpenGlobalSearch", "onSaveFile", "onTogglePreview", "onToggleToc", "onToggleStatusBar",
    "onToggleZenMode", "onToggleTypewriterMode", "onToggleBacklinks", "onToggleGitDashboard", "onOpenGitActions",
    "onRefreshGit", "onToggleGraph", "onOpenSettings", "onUpdateCheck", "onClose",
  ];
  return { isOpen: true, hasWorkspace: false, isTypewriterMode: false, ...Object.fromEntries(names.map((n) => [n, vi.fn()])) } as CommandPaletteProps;
}

describe("the palette's first opening", () => {
  it("typing held while its code loaded goes into its field, list keys after it; the editor gets none", async () => {
    const editor = document.createElement("textarea");
    document.body.appendChild(editor);
    editor.focus();
    const reached: string[] = [];
    editor.addEventListener("keydown", (e) => reached.push(e.key));
    paletteKeys.start();
    for (const key of [..."statux", "Backspace", "s", "Enter"])
      editor.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    expect(reached).toEqual([]);

    const p = paletteProps();
    m = mount(<CommandPalette {...p} />);
    const field = document.querySelector<HTMLInputElement>("[cmdk-input]")!;
    expect(field.value).toBe("status");
    expect(document.activeElement).toBe(field);
    expect(paletteKeys.holding).toBe(false);
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(p.onToggleStatusBar).toHaveBeenCalledTimes(1);
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it("opens empty when nothing was held", () => {
    m = mount(<CommandPalette {...paletteProps()} />);
    expect(document.querySelector<HTMLInputElement>("[cmdk-input]")!.value).toBe("");
  });
});

describe("views loaded on first use", () => {
  type P = { n: number };
  function deferred() {
    let resolve!: (m: { default: (p: P) => React.ReactNode }) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<{ default: (p: P) => React.ReactNode }>((a, b) => ((resolve = a), (reject = b)));
    return { promise, resolve, reject };
  }
  const View = ({ n }: P) => <span data-testid="view">view {n}</span>;
  function Host({ view, wanted }: { view: LazyView<P>; wanted: boolean }) {
    const C = useLazyView(view, wanted);
    return <div>{C ? <C n={1} /> : "waiting"}</div>;
  }

  it("loads once when first wanted, draws nothing of it before, and at once after", async () => {
    const d = deferred();
    const importer = vi.fn(() => d.promise);
    const view = lazyView(importer);
    m = mount(<Host view={view} wanted={false} />);
    expect(importer).not.toHaveBeenCalled();
    m.rerender(<Host view={view} wanted />);
    m.rerender(<Host view={view} wanted />);
    expect(importer).toHaveBeenCalledTimes(1);
    expect(m.container.textContent).toBe("waiting");
    await act(async () => d.resolve({ default: View }));
    expect(m.container.textContent).toBe("view 1");
    const again = mount(<Host view={view} wanted />);
    expect(again.container.textContent).toBe("view 1");
    again.unmount();
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it("a failed load is tried again on the next use", async () => {
    const first = deferred();
    const second = deferred();
    const importer = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const view = lazyView<P>(importer);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    m = mount(<Host view={view} wanted />);
    await act(async () => first.reject(new Error("gone")));
    expect(error).toHaveBeenCalled();
    expect(m.container.textContent).toBe("waiting");
    m.rerender(<Host view={view} wanted={false} />);
    m.rerender(<Host view={view} wanted />);
    await act(async () => second.resolve({ default: View }));
    expect(m.container.textContent).toBe("view 1");
    error.mockRestore();
  });
});

describe("a tab's view on its first opening", () => {
  it("global search starts with what was typed while its code loaded, and has the focus", async () => {
    const { default: GlobalSearchView } = await import("../src/components/GlobalSearchView");
    const editor = document.createElement("textarea");
    document.body.appendChild(editor);
    editor.focus();
    tabViewKeys.start();
    for (const key of [..."n"]) editor.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    expect(editor.value).toBe("");
    m = mount(<GlobalSearchView searchPaths={[]} onOpenFile={() => {}} />);
    const field = document.querySelector<HTMLInputElement>("[data-testid=global-search-input]")!;
    expect(field.value).toBe("n");
    expect(document.activeElement).toBe(field);
    expect(tabViewKeys.holding).toBe(false);
  });
});
