// The held modifiers the key helper shows: they follow the modifier keys, and the keys
// typed in between cost the page no render.
import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { useHeldModifiers } from "../src/hooks/useShortcuts";
import { mount, type Mounted } from "./render";

let renders = 0;
function Held({ isMac }: { isMac: boolean }) {
  renders++;
  const h = useHeldModifiers(isMac);
  return <span data-testid="held">{[h.mod && "mod", h.shift && "shift", h.alt && "alt", h.meta && "meta"].filter(Boolean).join("+")}</span>;
}

const press = (type: "keydown" | "keyup", init: KeyboardEventInit) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent(type, { bubbles: true, ...init }));
  });

describe("held modifiers", () => {
  let m: Mounted | null = null;
  afterEach(() => {
    m?.unmount();
    m = null;
  });
  const shown = () => m!.container.querySelector("[data-testid=held]")!.textContent;

  it.each([
    ["Ctrl on Linux", false, { ctrlKey: true, key: "Control" }, "mod"],
    ["Cmd on a Mac", true, { metaKey: true, key: "Meta" }, "mod"],
    ["the Windows key on Linux", false, { metaKey: true, key: "Meta" }, "meta"],
    ["Ctrl+Shift", false, { ctrlKey: true, shiftKey: true, key: "Shift" }, "mod+shift"],
  ])("%s is shown while held, and no longer once let go", (_name, isMac, init, text) => {
    m = mount(<Held isMac={isMac} />);
    press("keydown", init);
    expect(shown()).toBe(text);
    press("keyup", { key: init.key });
    expect(shown()).toBe("");
  });

  it("letters typed (down and up) render nothing, before and after a modifier", () => {
    m = mount(<Held isMac={false} />);
    const typeLetters = () => {
      for (const k of "abc") {
        press("keydown", { key: k });
        press("keyup", { key: k });
      }
    };
    renders = 0;
    typeLetters();
    expect(renders).toBe(0);
    press("keydown", { key: "Shift", shiftKey: true });
    press("keyup", { key: "Shift" });
    renders = 0;
    typeLetters();
    expect(renders).toBe(0);
    // a window that loses the focus lets go of what was held
    press("keydown", { key: "Control", ctrlKey: true });
    act(() => {
      window.dispatchEvent(new Event("blur"));
    });
    expect(shown()).toBe("");
  });
});
