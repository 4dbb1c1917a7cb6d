// The page side of the update service and the process restart it ends with.
import { listen, relaunch, service } from "./index";

// What a check answers when a newer release exists. The core keeps the release under
// `rid`; the page hands the handle back to download and install it.
export type Update = {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
};

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// null when there is no update.
export function check(): Promise<Update | null> {
  return service<Update | null>("plugin:updater|check");
}

let channels = 0;

// Progress reaches the page as events on a name of this call's own; the listener is
// in place before the call starts and gone once it has answered.
async function withProgress<T>(
  command: `plugin:${string}`,
  update: Update,
  onEvent: ((e: DownloadEvent) => void) | undefined,
): Promise<T> {
  const channel = `updater-progress-${++channels}`;
  const unlisten = await listen<DownloadEvent>(channel, (e) => onEvent?.(e));
  try {
    return await service<T>(command, { rid: update.rid, channel });
  } finally {
    unlisten();
  }
}

// Downloads and verifies the package; `install` then puts it in place.
export function download(update: Update, onEvent?: (e: DownloadEvent) => void): Promise<void> {
  return withProgress("plugin:updater|download", update, onEvent);
}

export function install(update: Update): Promise<void> {
  return service("plugin:updater|install", { rid: update.rid });
}

export function downloadAndInstall(update: Update, onEvent?: (e: DownloadEvent) => void): Promise<void> {
  return withProgress("plugin:updater|download_and_install", update, onEvent);
}

export { relaunch };

// The one check when the page starts: only the flag is kept; failures go to the console.
export function silentUpdateCheck(setAvailable: (available: boolean) => void): void {
  Promise.resolve()
    .then(check)
    .then(
      (update) => {
        if (update) setAvailable(true);
      },
      (err) => console.error("Failed to check for updates:", err),
    );
}
