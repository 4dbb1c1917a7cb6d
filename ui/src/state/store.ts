// The base of the page's stores: one state value, replaced whole on each change, and the
// subscribe/snapshot pair React's useSyncExternalStore reads (see hooks/useStore).
export class Store<S> {
  protected state: S;
  private listeners = new Set<() => void>();

  constructor(initial: S) {
    this.state = initial;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): S => this.state;

  protected setState(next: S): void {
    if (next === this.state) return;
    this.state = next;
    for (const l of this.listeners) l();
  }
}
