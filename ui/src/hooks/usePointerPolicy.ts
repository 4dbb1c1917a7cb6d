// What the pointer may do to the page as a whole: the context menu is the text-field menu
// on text fields and editable elements and nothing elsewhere, and no link click navigates the
// page away (the preview's own links included).
import { useEffect } from "react";
import { isTextField } from "../lib/events";
import { closestOnPath } from "../lib/previewBox";
import { showTextContextMenu } from "../platform";

export function usePointerPolicy(): void {
  useEffect(() => {
    const onContext = (e: MouseEvent) => {
      e.preventDefault();
      if (isTextField(e.target as Element | null)) showTextContextMenu().catch((err) => console.error("Failed to create context menu", err));
    };
    // The preview's links sit in its shadow root: the composed path finds them.
    const onClick = (e: MouseEvent) => {
      if (closestOnPath(e, "a")) e.preventDefault();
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
