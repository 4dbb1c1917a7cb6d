import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import CommandPalette, { type CommandPaletteProps } from "../src/components/CommandPalette";
import FindBar from "../src/components/FindBar";
import SettingsView, { type SettingsViewProps } from "../src/components/SettingsView";
import TabBar from "../src/components/TabBar";
import { makeFileTab, type OpenFileTab } from "../src/state/tabRecord";
import { defaultKeybindings } from "../src/state/keybindings";
import { isRecordingShortcut } from "../src/state/keybindingRecorder";
import { byText, click, key, mount, type, type Mounted } from "./render";

// Rendering is slow on a loaded machine; these are not timing tests.
vi.setConfig({ testTimeout: 30000 });

// The version answer never comes, so no update lands outside act().
vi.mock("../src/platform", () => ({ getVersion: () => new Promise(() => {}), invoke: vi.fn(), openUrl: vi.fn() }));

let m: Mounted | null = null;
afterEach(() => {
  m?.unmount();
  m = null;
  document.body.innerHTML = "";
});

function paletteProps(over: Partial<CommandPaletteProps> = {}): CommandPaletteProps {
  const names = [
    "onNewFile", "onOpenFile", "onOpenGlobalSearch", "onSaveFile", "onTogglePreview", "onToggleToc", "onToggleStatusBar",
    "onToggleZenMode", "onToggleTypewriterMode", "onToggleBacklinks", "onToggleGitDashboard", "onOpenGitActions",
    "onRefreshGit", "onToggleGraph", "onOpenWorkspace", "onCreateWorkspace", "onAddFolderToWorkspace", "onCloseWorkspace",
    "onOpenSettings", "onUpdateCheck", "onClose",
  ];
  return { isOpen: true, hasWorkspace: false, isTypewriterMode: false, ...Object.fromEntries(names.map((n) => [n, vi.fn()])), ...over } as CommandPaletteProps;
}

const visibleItems = () => [...document.querySelectorAll<HTMLElement>("[cmdk-item]")].map((e) => e.textContent);
const visibleHeadings = () =>
  [...document.querySelectorAll<HTMLElement>("[cmdk-group]:not([hidden]) [cmdk-group-heading]")].map((e) => e.textContent);

describe("CommandPalette", () => {
  it("shows the groups, filters as the user types and says when nothing matches", async () => {
    m = mount(<CommandPalette {...paletteProps()} />);
    expect(visibleHeadings()).toEqual(["File", "View & UI", "Git", "Workspace", "Preferences"]);
    expect(visibleItems()).toHaveLength(18);
    const input = document.querySelector("[cmdk-input]")!;
    type(input, "refresh git");
    expect(visibleItems()[0]).toBe("Refresh Git Status");
    expect(visibleHeadings()[0]).toBe("Git");
    type(input, "zzzzqq");
    expect(visibleItems()).toEqual([]);
    expect(document.body.textContent).toContain("No results found.");
  });

  it("runs the highlighted entry on Enter, then closes", () => {
    const p = paletteProps();
    m = mount(<CommandPalette {...p} />);
    const input = document.querySelector("[cmdk-input]")!;
    type(input, "settings");
    key(input, { key: "Enter" });
    expect(p.onOpenSettings).toHaveBeenCalledTimes(1);
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it("runs a clicked entry; Toggle Backlinks only closes", () => {
    const p = paletteProps();
    m = mount(<CommandPalette {...p} />);
    click([...document.querySelectorAll("[cmdk-item]")].find((e) => e.textContent === "Toggle Backlinks")!);
    expect(p.onToggleBacklinks).toHaveBeenCalledTimes(1);
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it("draws nothing while closed and starts empty on reopening", () => {
    const p = paletteProps();
    m = mount(<CommandPalette {...p} />);
    type(document.querySelector("[cmdk-input]"), "zen");
    m.rerender(<CommandPalette {...p} isOpen={false} />);
    expect(document.querySelector("[cmdk-root]")).toBeNull();
    m.rerender(<CommandPalette {...p} isOpen />);
    expect((document.querySelector("[cmdk-input]") as HTMLInputElement).value).toBe("");
    expect(visibleItems()).toHaveLength(18);
  });
});

describe("FindBar", () => {
  it("moves with Enter, Shift+Enter and the arrows, and closes with Escape", () => {
    const p = { onClose: vi.fn(), onNext: vi.fn(), onPrev: vi.fn(), onSearchTermChange: vi.fn() };
    m = mount(<FindBar isVisible searchTerm="foo" matchCount={1} {...p} />);
    const input = m.container.querySelector("input")!;
    expect(document.activeElement).toBe(input);
    expect(m.container.textContent).toContain("1 match");
    key(input, { key: "Enter" });
    key(input, { key: "ArrowDown" });
    key(input, { key: "Enter", shiftKey: true });
    key(input, { key: "ArrowUp" });
    key(input, { key: "Escape" });
    expect([p.onNext.mock.calls.length, p.onPrev.mock.calls.length, p.onClose.mock.calls.length]).toEqual([2, 2, 1]);
    type(input, "bar");
    expect(p.onSearchTermChange).toHaveBeenCalledWith("bar");
  });

  it("hides the count while the term is empty", () => {
    m = mount(<FindBar isVisible searchTerm="" matchCount={0} onClose={vi.fn()} onNext={vi.fn()} onPrev={vi.fn()} onSearchTermChange={vi.fn()} />);
    expect(m.container.querySelector("[data-testid=find-count]")).toBeNull();
  });
});

function settingsProps(over: Partial<SettingsViewProps> = {}): SettingsViewProps {
  const fns = Object.fromEntries(
    [
      "onThemeChange", "onFontSizeChange", "onToggleToc", "onTogglePreview", "onToggleStatusBar", "onToggleAutoSave",
      "onAutoSaveIntervalChange", "onToggleLineNumbers", "onToggleKeyHelper", "onToggleShowWelcome", "onToggleTypewriterMode",
      "onKeybindingChange", "onResetKeybindings", "onGitProviderChange",
    ].map((n) => [n, vi.fn()]),
  );
  return {
    theme: "vell",
    fontSize: 16,
    isTocVisible: true,
    isPreviewVisible: true,
    isStatusBarVisible: true,
    isAutoSaveEnabled: true,
    autoSaveInterval: 10,
    showLineNumbers: false,
    isKeyHelperEnabled: true,
    showWelcomeOnStartup: true,
    isTypewriterMode: false,
    keybindings: defaultKeybindings(),
    gitProvider: "system",
    gitCapabilities: null,
    ...fns,
    ...over,
  } as SettingsViewProps;
}

describe("SettingsView", () => {
  it("records a shortcut: other keys are swallowed, Escape keeps the old one, a key saves", () => {
    const p = settingsProps();
    m = mount(<SettingsView {...p} />);
    click(byText(m.container, "Keybindings")!);
    const row = m.container.querySelector("[data-testid=keybinding-saveFile] button")!;
    expect(row.textContent).toBe("Ctrl + S");
    click(row);
    expect(row.textContent).toBe("Press keys...");
    expect(isRecordingShortcut()).toBe(true);
    const later = vi.fn();
    document.body.addEventListener("keydown", later);
    key(document.body, { key: "Control", code: "ControlLeft", ctrlKey: true });
    key(document.body, { key: "ArrowUp", code: "ArrowUp", ctrlKey: true, shiftKey: true });
    expect(later).not.toHaveBeenCalled();
    expect(row.textContent).toBe("Press keys...");
    key(document.body, { key: "Escape", code: "Escape" });
    expect(p.onKeybindingChange).not.toHaveBeenCalled();
    expect(isRecordingShortcut()).toBe(false);
    click(row);
    key(document.body, { key: "F5", code: "F5", ctrlKey: true });
    expect(p.onKeybindingChange).toHaveBeenCalledWith("saveFile", { key: "f5", mod: true });
    expect(isRecordingShortcut()).toBe(false);
    document.body.removeEventListener("keydown", later);
  });

  it("clears the recording flag when another section is opened and resumes on return", () => {
    m = mount(<SettingsView {...settingsProps()} />);
    click(byText(m.container, "Keybindings")!);
    click(m.container.querySelector("[data-testid=keybinding-help] button"));
    expect(isRecordingShortcut()).toBe(true);
    click(byText(m.container, "Editor")!);
    expect(isRecordingShortcut()).toBe(false);
    click(byText(m.container, "Keybindings")!);
    expect(isRecordingShortcut()).toBe(true);
    expect(m.container.querySelector("[data-testid=keybinding-help] button")!.textContent).toBe("Press keys...");
    m.unmount();
    m = null;
    expect(isRecordingShortcut()).toBe(false);
  });

  it.each([
    ["2.9", 2],
    ["1e3", 1],
    ["0", null],
    ["-4", null],
    ["", null],
  ])("leaving the interval field with %j stores %j", (text, stored) => {
    const p = settingsProps();
    m = mount(<SettingsView {...p} />);
    const field = m.container.querySelector<HTMLInputElement>("input[type=number]")!;
    type(field, text);
    act(() => {
      field.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
    });
    if (stored === null) {
      expect(p.onAutoSaveIntervalChange).not.toHaveBeenCalled();
      expect(field.value).toBe("10");
    } else expect(p.onAutoSaveIntervalChange).toHaveBeenCalledWith(stored);
  });

  it("shows Select Theme for an unknown id and lists the themes by name", () => {
    const p = settingsProps({ theme: "Dark" });
    m = mount(<SettingsView {...p} />);
    click(byText(m.container, "Layout & Appearance")!);
    const btn = m.container.querySelector("[data-testid=theme-button]")!;
    expect(btn.textContent).toBe("Select Theme");
    click(btn);
    const menu = m.container.querySelector("[data-testid=theme-menu]")!;
    expect([...menu.querySelectorAll("button")].map((b) => b.textContent)).toEqual([
      "Dracula", "GitHub Light", "Monokai Pro", "One Dark Pro", "Vell (Special)", "Zinc Dark",
    ]);
    click(byText(menu, "Dracula")!);
    expect(p.onThemeChange).toHaveBeenCalledWith("dracula");
    expect(m.container.querySelector("[data-testid=theme-menu]")).toBeNull();
  });

  it.each([
    [null, "system", false, ["System git: not found in PATH", "Built-in git: unavailable", "Active provider: system"]],
    [{ systemGitAvailable: false, builtInAvailable: true, activeProvider: "builtin", fallbackReason: "git missing" }, "builtin", true, [
      "System git: not found in PATH", "Built-in git: available", "Active provider: builtin", "git missing",
      "System Git is disabled because it was not detected in PATH. Vellora will use the built-in Git client.",
    ]],
  ] as const)("Git section with capabilities %j", (caps, provider, disabled, lines) => {
    const p = settingsProps({ gitCapabilities: caps, gitProvider: provider });
    m = mount(<SettingsView {...p} />);
    click(byText(m.container, "Git Integration")!);
    const info = m.container.querySelector("[data-testid=git-capabilities]")!;
    expect([...info.children].map((c) => c.textContent)).toEqual(lines);
    const sw = m.container.querySelector<HTMLButtonElement>("[data-testid=provider-switch]")!;
    expect(sw.disabled).toBe(disabled);
    if (!disabled) {
      click(sw);
      expect(p.onGitProviderChange).toHaveBeenCalledWith("builtin");
    }
  });
});

describe("TabBar", () => {
  // The scroll arrows follow the strip's width, which only the tabs and their captions
  // change: an edit gives a new list and must not lay out the page to measure it.
  it("measures the strip for its arrows when a tab or a caption changes, not on an edit", () => {
    const widths = { scroll: 100, client: 300 };
    let reads = 0;
    const scrollWidth = vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockImplementation(() => (reads++, widths.scroll));
    const clientWidth = vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => widths.client);
    try {
      const bar = (tabs: OpenFileTab[]) => (
        <TabBar openFiles={tabs} activeFileIndex={0} onTabSwitch={vi.fn()} onTabClose={vi.fn()} onTabCloseBulk={vi.fn()} onReorderTabs={vi.fn()} />
      );
      const a = makeFileTab("/n/a.md", "one");
      m = mount(bar([a]));
      expect(document.querySelector('[aria-label="Scroll tabs right"]')).toBeNull();
      const first = reads;
      expect(first).toBeGreaterThan(0);
      for (const text of ["one!", "one!!", "one"]) m.rerender(bar([{ ...a, content: text, hasUnsavedChanges: text !== "one" }]));
      expect(reads).toBe(first);
      // A second tab that overflows the strip brings the right arrow.
      widths.scroll = 900;
      m.rerender(bar([a, makeFileTab("/n/b.md", "two")]));
      expect(reads).toBeGreaterThan(first);
      expect(document.querySelector('[aria-label="Scroll tabs right"]')).not.toBeNull();
      // A rename changes the caption: measured again.
      const before = reads;
      m.rerender(bar([{ ...a, id: "/n/longer-name.md", path: "/n/longer-name.md" }, makeFileTab("/n/b.md", "two")]));
      expect(reads).toBeGreaterThan(before);
    } finally {
      scrollWidth.mockRestore();
      clientWidth.mockRestore();
    }
  });
});
