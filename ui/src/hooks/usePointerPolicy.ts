// The page's own pointer policy (see lib/pointerPolicy); the preview's frame installs its own.
import { useEffect } from "react";
import { Listeners } from "../lib/events";
import { installPointerPolicy } from "../lib/pointerPolicy";

export function usePointerPolicy(): void {
  useEffect(() => {
    const on = new Listeners();
    installPointerPolicy(document, on);
    return () => on.removeAll();
  }, []);
}
