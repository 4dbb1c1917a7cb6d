// The update dialog's phases and how download events move them; the dialog only
// draws the phase and wires the buttons.
import type { DownloadEvent } from "../platform/updater";

export type UpdatePhase =
  | { phase: "checking" }
  | { phase: "available"; version: string; notes: string }
  | { phase: "up-to-date" }
  | { phase: "downloading"; version: string; progress: number; downloaded: number; total: number }
  | { phase: "installing"; version: string }
  | { phase: "ready"; version: string }
  | { phase: "error"; message: string };

export function startDownload(version: string): UpdatePhase {
  return { phase: "downloading", version: version || "unknown", progress: 0, downloaded: 0, total: 0 };
}

export function onDownloadEvent(p: UpdatePhase, e: DownloadEvent): UpdatePhase {
  switch (e.event) {
    case "Started":
      return p.phase === "downloading" ? { ...p, total: e.data.contentLength || 0 } : p;
    case "Progress": {
      if (p.phase !== "downloading") return p;
      const downloaded = p.downloaded + e.data.chunkLength;
      const progress = p.total > 0 ? Math.min((downloaded / p.total) * 100, 100) : 0;
      return { ...p, downloaded, progress };
    }
    case "Finished":
      return "version" in p ? { phase: "installing", version: p.version } : p;
  }
}

export function onInstalled(p: UpdatePhase): UpdatePhase {
  if (p.phase === "ready") return p;
  return "version" in p ? { phase: "ready", version: p.version } : p;
}

// The dialog may be dismissed except while the package is being fetched or installed.
export function canClose(p: UpdatePhase): boolean {
  return p.phase !== "downloading" && p.phase !== "installing";
}

export function sizeText(bytes: number): string {
  if (bytes === 0) return "0 B";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

// The bar never looks empty once the download has begun.
export function barWidth(progress: number): string {
  return `${Math.max(progress, 1)}%`;
}

export function progressLine(progress: number): string {
  return (progress === 0 ? "Preparing..." : `${Math.round(progress)}%`) + " — Please don't close the app";
}

// Release notes as the core renders them: outside links open in a new context, which
// the dialog turns into the system browser.
export function markExternalLinks(html: string): string {
  return html.replace(/<a\s+href="(https?:\/\/[^"]+)"/g, '<a href="$1" target="_blank" rel="noopener noreferrer"');
}

export { errorText } from "./errors";
