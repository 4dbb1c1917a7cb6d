// The built-in colour themes; views name colour roles, the root element carries the values.

export type ThemeColors = {
  bg: string;
  bgSecondary: string;
  border: string;
  text: string;
  textSecondary: string;
  accent: string;
  accentSecondary: string;
};
export type ColorTheme = { id: string; name: string; colors: ThemeColors };

const t = (id: string, name: string, c: string[]): ColorTheme => ({
  id,
  name,
  colors: {
    bg: c[0],
    bgSecondary: c[1],
    border: c[2],
    text: c[3],
    textSecondary: c[4],
    accent: c[5],
    accentSecondary: c[6],
  },
});

export const colorThemes: ColorTheme[] = [
  t("dark", "Zinc Dark", ["#09090b", "#18181b", "#27272a", "#e4e4e7", "#a1a1aa", "#ef4444", "#f87171"]),
  t("light", "GitHub Light", ["#ffffff", "#f3f4f6", "#e5e7eb", "#111827", "#4b5563", "#2563eb", "#3b82f6"]),
  t("dracula", "Dracula", ["#282a36", "#44475a", "#6272a4", "#f8f8f2", "#6272a4", "#ff79c6", "#ffb86c"]),
  t("onedark", "One Dark Pro", ["#282c34", "#21252b", "#3e4451", "#abb2bf", "#5c6370", "#61afef", "#56b6c2"]),
  t("monokai", "Monokai Pro", ["#2d2a2e", "#221f22", "#403e41", "#fcfcfa", "#727072", "#ff6188", "#fc9867"]),
  t("vell", "Vell (Special)", ["#1a0f0a", "#2a1a14", "#4a2c21", "#fef1eb", "#a68a7d", "#ff5722", "#ff8a65"]),
];

export function getColorTheme(id: string): ColorTheme {
  return colorThemes.find((th) => th.id === id) ?? colorThemes[0];
}

export function applyTheme(theme: ColorTheme, root: HTMLElement = document.documentElement): void {
  const c = theme.colors;
  const s = root.style;
  s.setProperty("--color-bg", c.bg);
  s.setProperty("--color-bg-secondary", c.bgSecondary);
  s.setProperty("--color-border-primary", c.border);
  s.setProperty("--color-text", c.text);
  s.setProperty("--color-text-secondary", c.textSecondary);
  s.setProperty("--color-accent-primary", c.accent);
  s.setProperty("--color-accent-secondary", c.accentSecondary);
  root.setAttribute("data-theme", theme.id);
}
