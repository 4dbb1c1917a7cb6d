// Named one-shot timers: starting one again replaces its pending run.
export class Timers {
  private pending = new Map<string, ReturnType<typeof setTimeout>>();

  restart(name: string, ms: number, fn: () => void): void {
    clearTimeout(this.pending.get(name));
    this.pending.set(
      name,
      setTimeout(() => {
        this.pending.delete(name);
        fn();
      }, ms),
    );
  }

  cancel(name: string): void {
    clearTimeout(this.pending.get(name));
    this.pending.delete(name);
  }
}
