// Files that arrive from outside the page: a path named on the command line, and files
// dropped on the window (the first one, when it is Markdown).
import { useEffect } from "react";
import { isMarkdownPath } from "../lib/paths";
import { CLI_OPEN_EVENT, listen, message, onFileDrop, type Unlisten } from "../platform";
import type { DocumentStore } from "../state/documents";

export const UNSUPPORTED_DROP =
  "Unsupported file type. Supported: .md, .mkd, .mdwn, .mdown, .mdtxt, .mdtext, .markdown, .text, .txt";

export function useFileArrivals(documents: DocumentStore): void {
  useEffect(() => {
    const offs: Promise<Unlisten>[] = [];
    try {
      offs.push(listen<string>(CLI_OPEN_EVENT, (path) => void documents.openPaths(path)));
      offs.push(
        onFileDrop((paths) => {
          const first = paths[0];
          if (!first) return;
          if (isMarkdownPath(first)) void documents.openPaths(first);
          else void message(UNSUPPORTED_DROP, { title: "Unsupported File", kind: "error" });
        }),
      );
    } catch (e) {
      console.error("Failed to listen for files:", e);
    }
    return () => {
      for (const off of offs) off.then((f) => f()).catch(() => {});
    };
  }, [documents]);
}
