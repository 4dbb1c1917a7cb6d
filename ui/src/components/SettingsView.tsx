// The Settings tab: every user preference in four sections. It stores nothing itself:
// each control calls a callback of the page state.
import { useEffect, useState } from "react";
import { ChevronDown, GitBranch, Keyboard, Monitor, PanelLeft, Palette, Save, Type, Zap, type LucideIcon } from "lucide-react";
import { detectMac, type Keybinding, type Keybindings } from "../state/keybindings";
import type { GitCapabilities, GitProvider } from "../lib/git";
import { FONT_SIZE_MAX, FONT_SIZE_MIN, FONT_SIZE_STEP, findColorTheme, parseAutoSaveInterval, systemGitUsable, themesByName, type SettingsSection } from "../lib/settings";
import { useAppVersion } from "../lib/version";
import KeybindingRow from "./KeybindingRow";

export type SettingsViewProps = {
  theme: string;
  onThemeChange: (id: string) => void;
  fontSize: number;
  onFontSizeChange: (size: number) => void;
  isTocVisible: boolean;
  onToggleToc: () => void;
  isPreviewVisible: boolean;
  onTogglePreview: () => void;
  isStatusBarVisible: boolean;
  onToggleStatusBar: () => void;
  isAutoSaveEnabled: boolean;
  onToggleAutoSave: () => void;
  autoSaveInterval: number;
  onAutoSaveIntervalChange: (seconds: number) => void;
  showLineNumbers: boolean;
  onToggleLineNumbers: () => void;
  isKeyHelperEnabled: boolean;
  onToggleKeyHelper: () => void;
  showWelcomeOnStartup: boolean;
  onToggleShowWelcome: () => void;
  isTypewriterMode: boolean;
  onToggleTypewriterMode: () => void;
  keybindings: Keybindings;
  onKeybindingChange: (action: string, binding: Keybinding) => void;
  onResetKeybindings: () => void;
  gitProvider: GitProvider;
  onGitProviderChange: (provider: GitProvider) => void;
  gitCapabilities: GitCapabilities | null;
};

const SECTIONS: { id: SettingsSection; label: string; icon: LucideIcon }[] = [
  { id: "editor", label: "Editor", icon: Type },
  { id: "appearance", label: "Layout & Appearance", icon: PanelLeft },
  { id: "git", label: "Git Integration", icon: GitBranch },
  { id: "keybindings", label: "Keybindings", icon: Keyboard },
];

function Switch({ on, onClick, label }: { on: boolean; onClick?: () => void; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={onClick}
      className={`relative h-6 w-11 shrink-0 rounded-full transition-colors ${on ? "bg-accent" : "bg-zinc-600"}`}
    >
      <span className={`absolute left-0 top-0.5 h-5 w-5 rounded-full bg-white shadow transition-transform ${on ? "translate-x-[22px]" : "translate-x-0.5"}`} />
    </button>
  );
}

function SwitchCard({ title, sub, on, onToggle, icon: Icon, wholeCard }: { title: string; sub: string; on: boolean; onToggle: () => void; icon?: LucideIcon; wholeCard?: boolean }) {
  return (
    <div
      className={`flex items-center justify-between gap-4 rounded-xl border border-border bg-secondary/60 px-4 py-3 ${wholeCard ? "cursor-pointer hover:border-accent/40" : ""}`}
      onClick={wholeCard ? onToggle : undefined}
      data-testid={`setting-${title}`}
    >
      <div className="min-w-0">
        <div className="flex items-center gap-1.5 text-sm font-medium text-text-primary">
          {Icon && <Icon size={14} className="text-accent" />}
          {title}
        </div>
        <div className="mt-0.5 text-[10px] uppercase tracking-wider text-text-muted">{sub}</div>
      </div>
      <Switch on={on} label={title} onClick={wholeCard ? undefined : onToggle} />
    </div>
  );
}

function Heading({ icon: Icon, children, extra }: { icon?: LucideIcon; children: React.ReactNode; extra?: React.ReactNode }) {
  return (
    <div className="mb-4 mt-8 flex items-center justify-between first:mt-0">
      <h2 className="flex items-center gap-2 text-base font-semibold text-text-primary">
        {Icon && <Icon size={16} className="text-accent" />}
        {children}
      </h2>
      {extra}
    </div>
  );
}

export default function SettingsView(p: SettingsViewProps) {
  const [section, setSection] = useState<SettingsSection>("editor");
  const [recording, setRecording] = useState<string | null>(null);
  const [intervalText, setIntervalText] = useState(String(p.autoSaveInterval));
  const [themeMenuOpen, setThemeMenuOpen] = useState(false);
  const version = useAppVersion();
  const isMac = detectMac();

  useEffect(() => setIntervalText(String(p.autoSaveInterval)), [p.autoSaveInterval]);

  const commitInterval = () => {
    const n = parseAutoSaveInterval(intervalText);
    if (n === null) setIntervalText(String(p.autoSaveInterval));
    else p.onAutoSaveIntervalChange(n);
  };

  const current = findColorTheme(p.theme);
  const caps = p.gitCapabilities;
  const systemOk = systemGitUsable(caps);
  const switchDisabled = !systemOk && p.gitProvider === "builtin";

  const editor = (
    <>
      <Heading icon={Type}>Editor Settings</Heading>
      <div className="rounded-xl border border-border bg-secondary/60 px-4 py-4">
        <div className="mb-3 flex items-center justify-between text-sm font-medium">
          <span>Font Size</span>
          <span className="font-mono text-xs text-accent">{p.fontSize}px</span>
        </div>
        <input
          type="range"
          min={FONT_SIZE_MIN}
          max={FONT_SIZE_MAX}
          step={FONT_SIZE_STEP}
          value={p.fontSize}
          onChange={(e) => p.onFontSizeChange(parseInt(e.target.value, 10))}
          className="w-full accent-[var(--color-accent)]"
          aria-label="Font Size"
        />
      </div>
      <div className="mt-3 space-y-3">
        <SwitchCard title="Line Numbers" sub="Show numbers in the gutter" on={p.showLineNumbers} onToggle={p.onToggleLineNumbers} />
        <SwitchCard title="Key Helper Overlay" sub="Shows possible shortcuts for held modifiers" on={p.isKeyHelperEnabled} onToggle={p.onToggleKeyHelper} />
        <SwitchCard title="Typewriter Mode" sub="Dim every line but the current one" on={p.isTypewriterMode} onToggle={p.onToggleTypewriterMode} />
      </div>
      <Heading icon={Save}>Persistence</Heading>
      <SwitchCard title="Auto-save behavior" sub="Automatically save changes to open files" on={p.isAutoSaveEnabled} onToggle={p.onToggleAutoSave} />
      {p.isAutoSaveEnabled && (
        <div className="mt-3 flex items-center gap-3 rounded-xl border border-border bg-secondary/60 px-4 py-3 text-sm">
          <span className="font-medium">Save Interval</span>
          <input
            type="number"
            min={1}
            value={intervalText}
            onChange={(e) => setIntervalText(e.target.value)}
            onBlur={commitInterval}
            className="w-20 rounded-md border border-border bg-primary px-2 py-1 text-text-primary outline-none focus:border-accent"
            aria-label="Save Interval"
          />
          <span className="text-text-muted">seconds</span>
        </div>
      )}
    </>
  );

  const appearance = (
    <>
      <Heading icon={Palette}>Theme &amp; Environment</Heading>
      <div className="flex items-center justify-between gap-4 rounded-xl border border-border bg-secondary/60 px-4 py-3">
        <span className="text-sm font-medium">Visual Theme</span>
        <div className="relative">
          <button
            type="button"
            onClick={() => setThemeMenuOpen((o) => !o)}
            className="relative z-20 flex min-w-[12rem] items-center justify-between gap-2 rounded-lg border border-border bg-primary px-3 py-1.5 text-sm hover:border-accent/60"
            data-testid="theme-button"
          >
            {current ? current.name : "Select Theme"}
            <ChevronDown size={14} className={`transition-transform ${themeMenuOpen ? "rotate-180" : ""}`} />
          </button>
          {themeMenuOpen && (
            <>
              <div className="fixed inset-0 z-10" onClick={() => setThemeMenuOpen(false)} data-testid="theme-menu-layer" />
              <div className="absolute right-0 z-20 mt-1 max-h-[15rem] w-full overflow-y-auto rounded-lg border border-border bg-secondary py-1 shadow-2xl" data-testid="theme-menu">
                {themesByName().map((t) => (
                  <button
                    type="button"
                    key={t.id}
                    onClick={() => {
                      p.onThemeChange(t.id);
                      setThemeMenuOpen(false);
                    }}
                    className={`flex w-full items-center justify-between px-3 py-1.5 text-left text-sm hover:bg-white/5 ${t.id === p.theme ? "text-accent" : "text-text-primary"}`}
                  >
                    {t.name}
                    {t.id === p.theme && <span className="h-1.5 w-1.5 rounded-full bg-accent" />}
                  </button>
                ))}
              </div>
            </>
          )}
        </div>
      </div>
      <Heading icon={PanelLeft}>Interface Toggles</Heading>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <SwitchCard wholeCard title="Outline" sub="Header Navigation" on={p.isTocVisible} onToggle={p.onToggleToc} />
        <SwitchCard wholeCard title="Status Bar" sub="Editor Metadata" on={p.isStatusBarVisible} onToggle={p.onToggleStatusBar} />
        <SwitchCard wholeCard title="Preview" sub="Live Rendering" on={p.isPreviewVisible} onToggle={p.onTogglePreview} />
        <SwitchCard wholeCard title="Home Screen" icon={Zap} sub="On startup" on={p.showWelcomeOnStartup} onToggle={p.onToggleShowWelcome} />
      </div>
    </>
  );

  const isSystem = p.gitProvider === "system";
  const git = (
    <>
      <Heading icon={GitBranch}>Git Client</Heading>
      <div className="rounded-xl border border-border bg-secondary/60 px-4 py-4">
        <div className="flex items-center justify-between gap-4">
          <span className="text-sm font-medium">Provider Switch</span>
          {/* The tip sits on a wrapper: a disabled button gets no pointer events. */}
          <span title={systemOk ? undefined : "System Git not detected in PATH"} className={switchDisabled ? "cursor-not-allowed" : undefined}>
          <button
            type="button"
            disabled={switchDisabled}
            onClick={() => p.onGitProviderChange(isSystem ? "builtin" : "system")}
            className={`relative grid h-8 w-44 grid-cols-2 items-center rounded-full text-xs font-medium transition-colors ${
              isSystem ? "bg-accent/40" : "bg-zinc-700"
            } ${switchDisabled ? "pointer-events-none opacity-50" : "cursor-pointer"}`}
            data-testid="provider-switch"
            aria-label="Git provider"
          >
            <span
              className={`absolute left-0 top-1 h-6 w-[calc(50%-4px)] rounded-full bg-white shadow transition-transform ${isSystem ? "translate-x-[calc(100%+4px)]" : "translate-x-1"}`}
            />
            <span className={`relative z-10 text-center ${isSystem ? "text-white/80" : "text-zinc-900"}`}>Built-in</span>
            <span className={`relative z-10 text-center ${isSystem ? "text-zinc-900" : "text-white/80"}`}>System</span>
          </button>
          </span>
        </div>
        <div className="mt-4 space-y-1 border-t border-border pt-3 text-xs text-text-muted" data-testid="git-capabilities">
          <div>System git: {caps?.systemGitAvailable ? "available" : "not found in PATH"}</div>
          <div>Built-in git: {caps?.builtInAvailable ? "available" : "unavailable"}</div>
          <div>Active provider: {caps?.activeProvider || p.gitProvider}</div>
          {caps?.fallbackReason && <div className="text-amber-400">{caps.fallbackReason}</div>}
          {!systemOk && (
            <div className="text-amber-400">System Git is disabled because it was not detected in PATH. Vellora will use the built-in Git client.</div>
          )}
        </div>
      </div>
    </>
  );

  const keys = (
    <>
      <Heading
        icon={Keyboard}
        extra={
          <button type="button" onClick={p.onResetKeybindings} className="rounded-md border border-border px-3 py-1 text-xs text-text-muted hover:border-accent/60 hover:text-accent">
            Reset to default
          </button>
        }
      >
        Shortcuts
      </Heading>
      <div className="space-y-2">
        {Object.entries(p.keybindings).map(([action, binding]) => (
          <KeybindingRow
            key={action}
            action={action}
            binding={binding}
            isMac={isMac}
            isRecording={recording === action}
            onToggleRecording={() => setRecording((r) => (r === action ? null : action))}
            onSave={(b) => {
              p.onKeybindingChange(action, b);
              setRecording(null);
            }}
          />
        ))}
      </div>
    </>
  );

  const body = { editor, appearance, git, keybindings: keys }[section];

  return (
    <div className="flex h-full w-full select-none bg-primary text-text-primary" data-testid="settings-view">
      <nav className="flex w-64 shrink-0 flex-col border-r border-border bg-secondary/40 px-3 py-5">
        <div className="mb-5 flex items-center gap-2 px-2 text-sm font-semibold">
          <Monitor size={16} className="text-accent" />
          Configuration
        </div>
        {SECTIONS.map((s) => (
          <button
            type="button"
            key={s.id}
            onClick={() => setSection(s.id)}
            className={`mb-1 flex items-center gap-2.5 rounded-lg px-3 py-2 text-left text-sm transition-colors ${
              section === s.id ? "bg-accent/10 text-accent" : "text-text-muted hover:bg-white/5 hover:text-text-primary"
            }`}
          >
            <s.icon size={16} />
            {s.label}
          </button>
        ))}
        <div className="mt-auto flex items-center gap-2 px-2 text-[11px] text-text-muted">
          <span className="h-1.5 w-1.5 rounded-full bg-emerald-500" />
          Version {version}
        </div>
      </nav>
      <main className="min-w-0 flex-1 overflow-y-auto">
        <div className="mx-auto max-w-[48rem] px-8 py-8">{body}</div>
      </main>
    </div>
  );
}

