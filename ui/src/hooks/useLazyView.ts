// Views that the first screen does not show load their code on first use. Until it has
// loaded a view is not drawn (an overlay) or the shell keeps what it showed (a tab's view),
// so nothing blank or half-built ever flashes; once loaded it renders at once every time.
import { useLayoutEffect, useReducer, type ComponentType } from "react";

export type LazyView<P> = {
  // The view, once its code has loaded.
  Component: ComponentType<P> | null;
  load: () => Promise<ComponentType<P>>;
};

export function lazyView<P>(importer: () => Promise<{ default: ComponentType<P> }>): LazyView<P> {
  let pending: Promise<ComponentType<P>> | null = null;
  const view: LazyView<P> = {
    Component: null,
    load: () =>
      (pending ??= importer().then(
        (m) => (view.Component = m.default),
        (e) => {
          pending = null; // a later use tries again
          throw e;
        },
      )),
  };
  return view;
}

// The view's component, or null while it is not loaded; asking for it starts the load
// (before the frame is painted) and renders again when it is in.
export function useLazyView<P>(view: LazyView<P>, wanted: boolean): ComponentType<P> | null {
  const [, loaded] = useReducer((n: number) => n + 1, 0);
  useLayoutEffect(() => {
    if (!wanted || view.Component) return;
    view.load().then(loaded, (e) => console.error("Failed to load a view:", e));
  }, [view, wanted]);
  return view.Component;
}
