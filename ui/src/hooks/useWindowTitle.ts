// The window title follows the current file and its unsaved mark, 100 ms after the last
// change, and is sent only when its text changed.
import { useEffect, useRef } from "react";
import { windowTitle } from "../lib/title";
import { setTitle } from "../platform";

export function useWindowTitle(path: string | null, hasUnsavedChanges: boolean): void {
  const last = useRef<string | null>(null);
  useEffect(() => {
    const timer = setTimeout(() => {
      const title = windowTitle(path, hasUnsavedChanges);
      if (title === last.current) return;
      last.current = title;
      setTitle(title).catch((e) => console.error("Failed to set the window title:", e));
    }, 100);
    return () => clearTimeout(timer);
  }, [path, hasUnsavedChanges]);
}
