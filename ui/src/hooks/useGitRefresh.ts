// When the Git state is read again: for a new document or provider, when the window gains
// the focus, and 150 ms after the document or its unsaved mark last changed.
import { useEffect } from "react";
import type { GitStore } from "../state/git";

export function useGitRefresh(git: GitStore, path: string | null, hasUnsavedChanges: boolean, provider: string): void {
  const refresh = git.refreshGit;
  useEffect(() => void refresh(), [path, provider, refresh]);
  useEffect(() => {
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [refresh]);
  useEffect(() => {
    if (!path) return;
    const timer = setTimeout(() => void refresh(), 150);
    return () => clearTimeout(timer);
  }, [path, hasUnsavedChanges, refresh]);
}
