// Typesets formulas off the page's thread: KaTeX renders to a string without a document.
// Results go back in batches, one at least every few milliseconds of work, so the page
// sees that the worker is still moving while it works through a long list.
import katex from "katex";
import type { FormulaDone, FormulaJob } from "./formulaJobs";

const BATCH_MS = 8;

self.onmessage = (e: MessageEvent<FormulaJob[]>) => {
  let out: FormulaDone[] = [];
  let since = performance.now();
  for (const job of e.data) {
    try {
      out.push({ id: job.id, html: katex.renderToString(job.tex, { throwOnError: false, displayMode: job.display }) });
    } catch (err) {
      out.push({ id: job.id, error: err instanceof Error ? err.message : String(err) });
    }
    if (performance.now() - since >= BATCH_MS) {
      self.postMessage(out);
      out = [];
      since = performance.now();
    }
  }
  if (out.length) self.postMessage(out);
};
