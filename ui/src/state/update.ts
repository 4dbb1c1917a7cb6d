// The software-update dialog's work: the check when it opens, the download and install
// with its progress, the restart, the release notes rendered by the core, and the links
// it opens in the system browser. One store per opening of the dialog.
import { linkAction } from "../lib/links";
import { errorText, markExternalLinks, onDownloadEvent, onInstalled, startDownload, type UpdatePhase } from "../lib/updateFlow";
import { invoke as platformInvoke, openUrl as platformOpenUrl, type Invoke } from "../platform";
import {
  check as platformCheck,
  downloadAndInstall as platformDownloadAndInstall,
  relaunch as platformRelaunch,
  type DownloadEvent,
  type Update,
} from "../platform/updater";
import { Store } from "./store";

export type UpdateDeps = {
  check: () => Promise<Update | null>;
  downloadAndInstall: (update: Update, onEvent: (e: DownloadEvent) => void) => Promise<void>;
  relaunch: () => Promise<void>;
  invoke: Invoke;
  openUrl: (url: string) => Promise<void>;
};

// `notes`: the rendered release notes with the text they were rendered from.
export type UpdateState = { phase: UpdatePhase; notes: { notes: string; html: string } | null };

export class UpdateStore extends Store<UpdateState> {
  private deps: UpdateDeps;
  private update: Update | null = null;
  // Answers that arrive after the dialog closed are dropped.
  private open = true;

  constructor(deps: Partial<UpdateDeps> = {}) {
    super({ phase: { phase: "checking" }, notes: null });
    this.deps = {
      check: platformCheck,
      downloadAndInstall: platformDownloadAndInstall,
      relaunch: platformRelaunch,
      invoke: platformInvoke,
      openUrl: platformOpenUrl,
      ...deps,
    };
  }

  private set(next: UpdatePhase | ((p: UpdatePhase) => UpdatePhase)): void {
    if (!this.open) return;
    this.setState({ ...this.state, phase: typeof next === "function" ? next(this.state.phase) : next });
  }

  // The dialog opened: one check; the returned function is its closing.
  start = (onUpdateAvailable: (flag: boolean) => void): (() => void) => {
    this.open = true;
    this.deps.check().then(
      (found) => {
        if (!this.open) return;
        this.update = found;
        onUpdateAvailable(found !== null);
        this.set(found ? { phase: "available", version: found.version, notes: found.body ?? "" } : { phase: "up-to-date" });
      },
      (err) => this.set({ phase: "error", message: errorText(err) }),
    );
    return () => {
      this.open = false;
    };
  };

  install = (): void => {
    const handle = this.update;
    const p = this.state.phase;
    if (!handle || p.phase !== "available") return;
    this.set(startDownload(p.version));
    this.deps.downloadAndInstall(handle, (e) => this.set((cur) => onDownloadEvent(cur, e))).then(
      () => this.set(onInstalled),
      (err) => this.set({ phase: "error", message: errorText(err) }),
    );
  };

  restart = (): void => {
    this.deps.relaunch().catch((err) => this.set({ phase: "error", message: "Restart failed: " + errorText(err) }));
  };

  // Renders the notes (nothing for blank ones); the returned function drops a late answer.
  renderNotes = (notes: string): (() => void) => {
    let current = true;
    if (notes.trim() === "") return () => {};
    this.deps.invoke("parse_markdown", { content: notes }).then(
      (out) => current && this.setState({ ...this.state, notes: { notes, html: markExternalLinks(out) } }),
      (err) => console.error("Failed to render release notes:", err),
    );
    return () => {
      current = false;
    };
  };

  // A link's address: outside ones go to the system browser, the rest do nothing.
  openLink = (href: string | null): void => {
    const act = linkAction(href);
    if (act.kind === "external") this.openUrl(act.url);
  };

  openUrl = (url: string): void => {
    this.deps.openUrl(url).catch((err) => console.error("Failed to open link:", err));
  };
}
