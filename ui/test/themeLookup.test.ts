import { describe, expect, it } from "vitest";
import { applyTheme, colorThemes, getColorTheme } from "../src/lib/themes";
import { findColorTheme, themesByName } from "../src/lib/settings";

const PROPS = [
  "--color-bg",
  "--color-bg-secondary",
  "--color-border-primary",
  "--color-text",
  "--color-text-secondary",
  "--color-accent-primary",
  "--color-accent-secondary",
];

describe("theme lookup", () => {
  it.each([
    ["dark", "dark"],
    ["light", "light"],
    ["dracula", "dracula"],
    ["onedark", "onedark"],
    ["monokai", "monokai"],
    ["vell", "vell"],
    ["Dark", "dark"],
    ["solarized", "dark"],
    ["", "dark"],
  ])("%j gives %j", (id, expected) => {
    expect(getColorTheme(id).id).toBe(expected);
  });

  it("knows six themes whose colours are lower-case hex", () => {
    expect(colorThemes.map((t) => t.id)).toEqual(["dark", "light", "dracula", "onedark", "monokai", "vell"]);
    for (const t of colorThemes) for (const c of Object.values(t.colors)) expect(c).toMatch(/^#[0-9a-f]{6}$/);
  });

  it("has no entry for an unknown id, so the settings view can say so", () => {
    expect(findColorTheme("nope")).toBeNull();
    expect(findColorTheme("vell")?.name).toBe("Vell (Special)");
  });

  it("sorts the theme menu by display name", () => {
    expect(themesByName().map((t) => t.name)).toEqual(["Dracula", "GitHub Light", "Monokai Pro", "One Dark Pro", "Vell (Special)", "Zinc Dark"]);
  });
});

describe("applying a theme", () => {
  it("writes all seven properties and data-theme, so no earlier value survives", () => {
    const root = document.createElement("div");
    applyTheme(getColorTheme("light"), root);
    applyTheme(getColorTheme("dark"), root);
    const dark = getColorTheme("dark").colors;
    expect(PROPS.map((p) => root.style.getPropertyValue(p))).toEqual([
      dark.bg,
      dark.bgSecondary,
      dark.border,
      dark.text,
      dark.textSecondary,
      dark.accent,
      dark.accentSecondary,
    ]);
    expect(root.style.length).toBe(7);
    expect(root.getAttribute("data-theme")).toBe("dark");
  });

  it("marks the fallback's id for an unknown theme", () => {
    const root = document.createElement("div");
    applyTheme(getColorTheme("my-theme"), root);
    expect(root.getAttribute("data-theme")).toBe("dark");
  });
});
