// The window title: the document's name, a dot while it has unsaved changes, the app's name.
import { baseName } from "./paths";

export function windowTitle(currentPath: string | null, unsaved: boolean): string {
  const dot = unsaved ? " •" : "";
  return currentPath ? baseName(currentPath) + dot + " - Vellora" : "Vellora" + dot;
}
