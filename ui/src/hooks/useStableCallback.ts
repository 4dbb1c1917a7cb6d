// useStableCallback: a callback of fixed identity that runs the latest body.
import { useCallback, useRef } from "react";

// A function whose identity never changes but that always runs the latest body, so
// memoised views are not re-rendered because a parent made a new closure.
export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const ref = useRef(fn);
  ref.current = fn;
  return useCallback((...args: A) => ref.current(...args), []);
}
