// The preview's HTML: each render request of the document view (at once, or after a
// typing pause) asks the core to render the text. Only the answer to the newest request
// is shown, so a render still pending for a document that was left never replaces the
// one shown now. A request may say when its answer is shown (a long note's, after the
// editor has its text).
import { errorText } from "../lib/errors";
import { invoke as platformInvoke, type Invoke } from "../platform";
import type { DocumentView, RenderRequest } from "./documentView";
import { Store } from "./store";

export class PreviewHtml extends Store<string> {
  private invoke: Invoke;

  constructor(deps: { invoke?: Invoke } = {}) {
    super("");
    this.invoke = deps.invoke ?? platformInvoke;
  }

  // Answers `view`'s render requests until the returned function runs.
  follow = (view: DocumentView): (() => void) => {
    let seq = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let held = () => {};
    const renderNow = (text: string, shown?: RenderRequest["shown"]) => {
      clearTimeout(timer);
      held();
      held = () => {};
      const id = ++seq;
      this.invoke("parse_markdown", { content: text }).then(
        (out) => {
          if (id !== seq) return;
          if (shown) held = shown(() => id === seq && this.setState(out));
          else this.setState(out);
        },
        (e) => {
          console.error("Failed to parse markdown:", e);
          if (id !== seq) return;
          const div = document.createElement("div");
          div.className = "text-red-500";
          div.textContent = "Error parsing markdown: " + errorText(e);
          this.setState(div.outerHTML);
        },
      );
    };
    const off = view.onRender(({ text, delay, shown }) => {
      clearTimeout(timer);
      if (delay === 0) renderNow(text, shown);
      else timer = setTimeout(() => renderNow(text), delay);
    });
    return () => {
      off();
      clearTimeout(timer);
      held();
    };
  };
}
