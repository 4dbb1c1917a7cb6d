// The page side of the platform layer: the only code that touches the bridge.
// Everything else in the page imports these typed wrappers.

import type { Invoke } from "./commands";

export type { CommandArgs, CommandName, CommandReply, Commands, FileEntry, FileSnapshot, Invoke } from "./commands";
export type Unlisten = () => void;

type Bridge = {
  // Resolves with the command's JSON value; rejects with the bare error text.
  invoke(name: string, args: unknown): Promise<unknown>;
  // Registers a handler for a core-to-page event; events sent before the first
  // listener of that name are held by the core and delivered once it registers.
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  // Registers a handler run before the window closes (close button, Quit, restart);
  // the window waits for its promise, a few seconds at most.
  onCloseRequested(handler: () => unknown): Unlisten;
};

declare global {
  interface Window {
    __VELLORA__?: Bridge;
  }
}

function bridge(): Bridge {
  const b = window.__VELLORA__;
  if (!b) throw new Error("Vellora bridge is not available");
  return b;
}

// A core command, typed by the map in ./commands.
export const invoke: Invoke = (name, args) => bridge().invoke(name, args) as Promise<never>;

// A platform service ("plugin:" names): only the wrappers in this folder call these.
export function service<T>(name: `plugin:${string}`, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(name, args) as Promise<T>;
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return bridge().listen(event, handler as (p: unknown) => void);
}

// What the page finishes before the window closes. The window goes a few seconds after
// the request whatever the handler does, unless a question is open meanwhile (the wait
// starts again once it is answered); a handler answering false keeps the window open.
export function onCloseRequested(handler: () => Promise<boolean | void> | boolean | void): Unlisten {
  return bridge().onCloseRequested(handler);
}

// ---- events -------------------------------------------------------------

// A file named on the command line: payload is its path.
export const CLI_OPEN_EVENT = "cli-open";
// Files dropped on the window (file URIs only).
export const DRAG_DROP_EVENT = "drag-drop";
export type DragDropPayload = { type: "drop"; paths: string[]; position: { x: number; y: number } };

export function onFileDrop(handler: (paths: string[]) => void): Promise<Unlisten> {
  return listen<DragDropPayload>(DRAG_DROP_EVENT, (p) => handler(p.paths));
}

// ---- dialogs ------------------------------------------------------------

export type DialogFilter = { name: string; extensions: string[] };
export type OpenDialogOptions = {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
};
export type SaveDialogOptions = { title?: string; defaultPath?: string; filters?: DialogFilter[] };
export type MessageKind = "info" | "warning" | "error";
export type MessageOptions = { title?: string; kind?: MessageKind; okLabel?: string; cancelLabel?: string };

// null when cancelled; a list when `multiple` is set.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return service("plugin:dialog|open", { options });
}
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return service("plugin:dialog|save", { options });
}
export function message(text: string, options: MessageOptions = {}): Promise<void> {
  return service("plugin:dialog|message", { message: text, ...options });
}
// Yes/No question: true for Yes, false for No, null when dismissed (Escape, the
// window closed) without an answer.
export function ask(text: string, options: MessageOptions = {}): Promise<boolean | null> {
  return service("plugin:dialog|ask", { message: text, ...options });
}
// OK/Cancel question: true for OK.
export function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  return service("plugin:dialog|confirm", { message: text, ...options });
}

// ---- paths --------------------------------------------------------------

export function documentDir(): Promise<string> {
  return service("plugin:path|resolve_directory", { directory: "document" });
}
export function homeDir(): Promise<string> {
  return service("plugin:path|resolve_directory", { directory: "home" });
}
export function join(...paths: string[]): Promise<string> {
  return service("plugin:path|join", { paths });
}

// ---- app, window, opener, process --------------------------------------

export function getVersion(): Promise<string> {
  return service("plugin:app|version");
}
export function setTitle(title: string): Promise<void> {
  return service("plugin:window|set_title", { title });
}
export function openUrl(url: string): Promise<void> {
  return service("plugin:opener|open_url", { url });
}
export function relaunch(): Promise<void> {
  return service("plugin:process|restart");
}

// The Cut/Copy/Paste context menu of text fields, shown at the pointer.
export async function showTextContextMenu(): Promise<void> {
  const rid = await service<number>("plugin:menu|new", { kind: "text-context" });
  await service("plugin:menu|popup", { rid });
}

// ---- local images in the preview -----------------------------------------

// URL of the read-only image route for an absolute file path on disk.
// Only image types are served; anything else answers 404.
export function localImageUrl(absolutePath: string): string {
  const p = absolutePath.replace(/\\/g, "/");
  return "vellora-image://localhost" + p.split("/").map(encodeURIComponent).join("/");
}
