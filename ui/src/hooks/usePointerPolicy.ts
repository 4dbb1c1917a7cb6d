// What the pointer may do to the page as a whole: the context menu is the text-field menu
// on text fields and editable elements and nothing elsewhere, and no link click navigates the page away.
import { useEffect } from "react";
import { isTextField } from "../lib/events";
import { showTextContextMenu } from "../platform";

export function usePointerPolicy(): void {
  useEffect(() => {
    const onContext = (e: MouseEvent) => {
      e.preventDefault();
      if (isTextField(e.target as Element | null)) showTextContextMenu().catch((err) => console.error("Failed to create context menu", err));
    };
    const onClick = (e: MouseEvent) => {
      const a = (e.target as Element | null)?.closest?.("a");
      if (a) e.preventDefault();
    };
    document.addEventListener("contextmenu", onContext);
    document.addEventListener("click", onClick);
    document.addEventListener("auxclick", onClick);
    return () => {
      document.removeEventListener("contextmenu", onContext);
      document.removeEventListener("click", onClick);
      document.removeEventListener("auxclick", onClick);
    };
  }, []);
}
