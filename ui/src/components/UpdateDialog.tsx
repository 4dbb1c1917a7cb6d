// The software-update dialog: check, release notes, download progress, install and
// restart, drawn from its store (state/update). Fixed dark colours: it does not follow
// the colour theme.
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { Check, Download, Key, X } from "lucide-react";
import { useStore } from "../hooks/useStore";
import { cleanHtml } from "../lib/sanitize";
import { barWidth, canClose, progressLine, sizeText } from "../lib/updateFlow";
import { UpdateStore } from "../state/update";

export const REPORT_URL = "https://vellora.app/contact";

const ACCENT = "bg-[#ff7f50] hover:bg-[#e06830] text-white";
const PLAIN = "bg-[#2a2a30] hover:bg-[#34343b] text-gray-200";

function Ring({ size }: { size: number }) {
  return (
    <div
      role="progressbar"
      className="animate-spin rounded-full border-2 border-[#ff7f50] border-t-transparent"
      style={{ width: size, height: size }}
    />
  );
}

function Button({ accent, onClick, children }: { accent?: boolean; onClick: () => void; children: string }) {
  return (
    <button type="button" onClick={onClick} className={`rounded px-4 py-1.5 text-sm ${accent ? ACCENT : PLAIN}`}>
      {children}
    </button>
  );
}

// Clicks on links in the notes open the system browser, never the window.
function openLink(e: MouseEvent, store: UpdateStore) {
  const a = (e.target as Element).closest?.("a");
  if (!a) return;
  e.preventDefault();
  store.openLink(a.getAttribute("href"));
}

function Notes({ notes, store }: { notes: string; store: UpdateStore }) {
  const html = useStore(store).notes;
  const box = useRef<HTMLDivElement | null>(null);
  useEffect(() => store.renderNotes(notes), [store, notes]);
  const rendered = html && html.notes === notes ? html.html : null;
  useEffect(() => {
    if (rendered !== null && box.current) box.current.replaceChildren(cleanHtml(rendered));
  }, [rendered]);

  if (notes.trim() === "") return null;
  if (rendered === null)
    return (
      <div data-testid="update-notes" className="max-h-[160px] overflow-auto whitespace-pre-wrap rounded bg-[#111114] p-3 text-xs text-gray-300">
        {notes}
      </div>
    );
  return (
    <div
      data-testid="update-notes"
      ref={box}
      onClick={(e) => openLink(e, store)}
      className="prose prose-invert prose-sm max-h-[220px] max-w-none overflow-auto rounded bg-[#111114] p-3 text-xs [&_a]:text-[#ff9f7a]"
    />
  );
}

export type UpdateDialogProps = { onClose: () => void; onUpdateAvailable: (flag: boolean) => void };

export default function UpdateDialog({ onClose, onUpdateAvailable }: UpdateDialogProps) {
  const [store] = useState(() => new UpdateStore());
  const state = useStore(store).phase;

  // One check per opening of the dialog.
  useEffect(() => store.start(onUpdateAvailable), [store]);

  const closable = canClose(state);
  const onBackdrop = (e: MouseEvent) => {
    if (e.target === e.currentTarget && closable) onClose();
  };

  return (
    <div
      data-testid="update-backdrop"
      onClick={onBackdrop}
      className="fixed inset-0 z-[100] flex items-center justify-center bg-black/60 backdrop-blur-sm"
    >
      <div
        role="dialog"
        aria-label="Software Update"
        className="w-[440px] rounded-lg border border-[#333] bg-[#1a1a1e] text-gray-200 shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-[#333] px-4 py-3">
          <h2 className="text-sm font-semibold">Software Update</h2>
          {closable && (
            <button type="button" aria-label="Close" onClick={onClose} className="text-gray-400 hover:text-white">
              <X size={16} />
            </button>
          )}
        </div>
        <div className="flex flex-col items-center gap-3 px-6 py-6 text-center text-sm">{body()}</div>
      </div>
    </div>
  );

  function body() {
    switch (state.phase) {
      case "checking":
        return (
          <>
            <Ring size={32} />
            <p>Checking for updates...</p>
          </>
        );
      case "up-to-date":
        return (
          <>
            <Check size={32} className="text-green-500" />
            <p className="font-semibold">You're up to date</p>
            <p className="text-gray-400">Vellora is running the latest version.</p>
            <Button onClick={onClose}>Close</Button>
          </>
        );
      case "available":
        return (
          <>
            <Download size={32} className="text-[#ff7f50]" />
            <p className="font-semibold">{"Version " + state.version + " available"}</p>
            <p className="text-gray-400">A new version of Vellora is ready to install.</p>
            <div className="w-full text-left">
              <Notes notes={state.notes} store={store} />
            </div>
            <div className="flex gap-2">
              <Button onClick={onClose}>Later</Button>
              <Button accent onClick={store.install}>
                Download &amp; Install
              </Button>
            </div>
          </>
        );
      case "downloading":
        return (
          <>
            <Ring size={24} />
            <p className="font-semibold">{"Downloading v" + state.version}</p>
            <p data-testid="update-size" className="text-gray-400">
              {state.total === 0 ? "Starting download..." : sizeText(state.downloaded) + " of " + sizeText(state.total)}
            </p>
            <div className="h-2 w-full overflow-hidden rounded bg-[#2a2a30]">
              <div data-testid="update-bar" className="h-full bg-[#ff7f50]" style={{ width: barWidth(state.progress) }} />
            </div>
            <p data-testid="update-progress" className="text-xs text-gray-400">
              {progressLine(state.progress)}
            </p>
          </>
        );
      case "installing":
        return (
          <>
            <Ring size={32} />
            <p className="font-semibold">{"Installing v" + state.version}</p>
            <p className="text-gray-400">This will only take a moment...</p>
          </>
        );
      case "ready":
        return (
          <>
            <Key size={32} className="text-[#ff7f50]" />
            <p className="font-semibold">Update ready!</p>
            <p className="text-gray-400">{"Vellora v" + state.version + " has been installed. Restart to apply."}</p>
            <Button accent onClick={store.restart}>
              Restart Now
            </Button>
          </>
        );
      case "error":
        return (
          <>
            <X size={32} className="text-red-500" />
            <p className="font-semibold">Update failed</p>
            <p data-testid="update-error" className="break-words text-gray-400">
              {state.message}
            </p>
            <p className="text-xs text-gray-500">
              If this keeps happening, please{" "}
              <a
                href={REPORT_URL}
                onClick={(e) => {
                  e.preventDefault();
                  store.openUrl(REPORT_URL);
                }}
                className="text-[#ff9f7a] underline"
              >
                report it here
              </a>
              .
            </p>
            <Button onClick={onClose}>Close</Button>
          </>
        );
    }
  }
}
