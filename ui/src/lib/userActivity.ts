// When the user last pressed a key, a button or turned the wheel in the window: long
// work that can wait (the preview growing) waits until they have left it alone a while.
import { afterFrame } from "./timers";

// How long the user must leave the window alone before such work goes on.
export const QUIET_MS = 500;

let last = -Infinity;
let watching = false;

function watch(): void {
  if (watching) return;
  watching = true;
  const mark = () => {
    last = performance.now();
  };
  // A key's work can hold the thread past the quiet time (a long note's whole text brought
  // in by it): it counts from the frame that shows it, so the key after it still comes first.
  const key = () => {
    mark();
    afterFrame(mark);
  };
  window.addEventListener("keydown", key, { capture: true, passive: true });
  for (const type of ["mousedown", "wheel"]) window.addEventListener(type, mark, { capture: true, passive: true });
}

// A check that the user has been idle for `ms`.
export function quietFor(ms: number): () => boolean {
  watch();
  return () => performance.now() - last >= ms;
}

// Activity the window does not see itself (wheel turns inside the preview's frame).
export function noteActivity(): void {
  last = performance.now();
}
