import { afterEach, describe, expect, it, vi } from "vitest";
import GitActionsDialog, { type GitActionsDialogProps } from "../src/components/GitActionsDialog";
import { byText, click, mount, type, type Mounted } from "./render";

// Rendering is slow on a loaded machine; these are not timing tests.
vi.setConfig({ testTimeout: 30000 });

const change = (path: string, status = "modified") => ({ path, status, staged: false });
let m: Mounted | null = null;
afterEach(() => {
  m?.unmount();
  m = null;
});

function props(over: Partial<GitActionsDialogProps> = {}): GitActionsDialogProps {
  return {
    isOpen: true,
    isBusy: false,
    repoRoot: "/repo",
    changes: [change("a.md"), change("img.png"), change("b.txt", "untracked")],
    branches: ["main", "dev"],
    currentBranch: "main",
    errorMessage: null,
    onClose: vi.fn(),
    onCommit: vi.fn(),
    onRebase: vi.fn(),
    ...over,
  };
}

const boxes = (c: HTMLElement) => [...c.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
const commitButton = (c: HTMLElement) => c.querySelector<HTMLButtonElement>("[data-testid=commit-button]")!;

describe("GitActionsDialog", () => {
  it("lists editable changes all selected and commits the trimmed message in selection order", () => {
    const p = props();
    m = mount(<GitActionsDialog {...p} />);
    expect(boxes(m.container).map((b) => b.checked)).toEqual([true, true]);
    expect(commitButton(m.container).disabled).toBe(true);
    type(m.container.querySelector("textarea"), "   ");
    expect(commitButton(m.container).disabled).toBe(true);
    type(m.container.querySelector("textarea"), "  notes  ");
    click(boxes(m.container)[0]); // untick a.md
    click(boxes(m.container)[0]); // tick it again: it goes after b.txt
    expect(commitButton(m.container).textContent).toBe("Commit Selected (2)");
    click(commitButton(m.container));
    expect(p.onCommit).toHaveBeenCalledWith("notes", ["b.txt", "a.md"]);
  });

  it("keeps the typed message and the error when a refresh replaces equal lists", () => {
    const p = props();
    m = mount(<GitActionsDialog {...p} />);
    type(m.container.querySelector("textarea"), "my message");
    click(boxes(m.container)[1]);
    m.rerender(<GitActionsDialog {...p} changes={p.changes.map((c) => ({ ...c }))} branches={[...p.branches]} errorMessage="hook failed" />);
    expect(m.container.querySelector("textarea")!.value).toBe("my message");
    expect(boxes(m.container).map((b) => b.checked)).toEqual([true, false]);
    expect(m.container.querySelector("[data-testid=git-error]")!.textContent).toBe("hook failed");
  });

  it("reselects the changes when they really change, keeping the message", () => {
    const p = props();
    m = mount(<GitActionsDialog {...p} />);
    type(m.container.querySelector("textarea"), "keep me");
    click(boxes(m.container)[0]);
    m.rerender(<GitActionsDialog {...p} changes={[change("a.md"), change("c.md")]} />);
    expect(boxes(m.container).map((b) => b.checked)).toEqual([true, true]);
    expect(m.container.querySelector("textarea")!.value).toBe("keep me");
  });

  it("starts empty again on each opening", () => {
    const p = props();
    m = mount(<GitActionsDialog {...p} />);
    type(m.container.querySelector("textarea"), "old");
    m.rerender(<GitActionsDialog {...p} isOpen={false} />);
    expect(m.container.innerHTML).toBe("");
    m.rerender(<GitActionsDialog {...p} />);
    expect(m.container.querySelector("textarea")!.value).toBe("");
  });

  it("offers the other branches for a rebase, or none", () => {
    const p = props({ branches: ["main", "dev", "topic"] });
    m = mount(<GitActionsDialog {...p} />);
    expect(m.container.querySelector("[data-testid=rebase-target]")!.textContent).toBe("dev");
    click(m.container.querySelector("[data-testid=rebase-target]"));
    click(byText(m.container, "topic")!);
    click(byText(m.container, "Rebase")!);
    expect(p.onRebase).toHaveBeenCalledWith("topic");

    m.rerender(<GitActionsDialog {...p} isOpen={false} />);
    m.rerender(<GitActionsDialog {...p} branches={["main"]} />);
    click(m.container.querySelector("[data-testid=rebase-target]"));
    expect(byText(m.container, "No local branches")).toBeTruthy();
    expect((byText(m.container, "Rebase") as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows the repository's folder without the trailing slash the root comes with", () => {
    m = mount(<GitActionsDialog {...props({ repoRoot: "/home/u/notes/" })} />);
    expect(byText(m.container, "/home/u/notes")).toBeTruthy();
    expect(m.container.textContent).not.toContain("/home/u/notes/");
  });

  it("says so when nothing can be committed, and closes on the backdrop only", () => {
    const p = props({ changes: [change("README"), change("x.png")], repoRoot: null });
    m = mount(<GitActionsDialog {...p} />);
    expect(byText(m.container, "No editable file changes detected.")).toBeTruthy();
    expect(byText(m.container, "No repository detected")).toBeTruthy();
    click(m.container.querySelector("[role=dialog]"));
    expect(p.onClose).not.toHaveBeenCalled();
    click(m.container.querySelector("[data-testid=git-actions]"));
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it("disables both actions while busy", () => {
    m = mount(<GitActionsDialog {...props({ isBusy: true })} />);
    type(m.container.querySelector("textarea"), "msg");
    expect(commitButton(m.container).disabled).toBe(true);
    expect((byText(m.container, "Rebase") as HTMLButtonElement).disabled).toBe(true);
  });
});
