// Small rules of the settings view.
import { colorThemes, type ColorTheme } from "./themes";

// The interval field's text read as a whole number up to its first non-digit; null when
// that is not a number of at least 1 (the field then shows the stored interval again).
export function parseAutoSaveInterval(text: string): number | null {
  const n = parseInt(text, 10);
  return Number.isFinite(n) && n >= 1 ? n : null;
}

// The ranges the resizers keep the sidebar width (px) and the editor's share (%) in;
// widths from elsewhere (a workspace's session, the settings file) are held to them too.
export const SIDEBAR_WIDTH_MIN = 150;
export const SIDEBAR_WIDTH_MAX = 600;
export const EDITOR_SHARE_MIN = 10;
export const EDITOR_SHARE_MAX = 90;
export const clampSidebarWidth = (px: number): number => Math.min(SIDEBAR_WIDTH_MAX, Math.max(SIDEBAR_WIDTH_MIN, px));
export const clampEditorShare = (pct: number): number => Math.min(EDITOR_SHARE_MAX, Math.max(EDITOR_SHARE_MIN, pct));

export const FONT_SIZE_MIN = 12;
export const FONT_SIZE_MAX = 32;
export const FONT_SIZE_STEP = 2;
export const FONT_SIZE_DEFAULT = 16;

export type SettingsSection = "editor" | "appearance" | "git" | "keybindings";

// System git counts as available unless the capabilities say otherwise.
export function systemGitUsable(caps: { systemGitAvailable: boolean } | null): boolean {
  return caps === null || caps.systemGitAvailable;
}

// Null when no theme carries this id (the theme button then reads "Select Theme").
export function findColorTheme(id: string): ColorTheme | null {
  return colorThemes.find((t) => t.id === id) ?? null;
}

// The theme menu lists themes by display name, in the user's locale order.
export function themesByName(): ColorTheme[] {
  return [...colorThemes].sort((a, b) => a.name.localeCompare(b.name));
}
