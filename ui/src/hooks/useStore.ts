// useStore: a view's subscription to one store.
import { useSyncExternalStore } from "react";

type Readable<S> = { subscribe: (l: () => void) => () => void; getSnapshot: () => S };

// The current state of a store; the component re-renders when it changes.
export function useStore<S>(store: Readable<S>): S {
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}
