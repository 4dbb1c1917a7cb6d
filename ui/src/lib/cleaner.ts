// The cleaner (DOMPurify and the page's rules, lib/sanitize) is a chunk of its own: the
// first screen cleans nothing, and a note's first preview brings it.
type Cleaner = typeof import("./sanitize");

let pending: Promise<Cleaner> | null = null;
// The cleaner once it has loaded, for the steps that run often.
export let cleaner: Cleaner | null = null;

export function loadCleaner(): Promise<Cleaner> {
  pending ??= import("./sanitize").then(
    (m) => (cleaner = m),
    (e) => {
      pending = null; // a later render tries again
      throw e;
    },
  );
  return pending;
}
