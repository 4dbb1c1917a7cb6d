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

// Runs `fn` in the task after the next frame is drawn; answers a cancel.
export function afterFrame(fn: () => void): () => void {
  let channel: MessageChannel | null = null;
  const frame = requestAnimationFrame(() => {
    channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel?.port1.close();
      fn();
    };
    channel.port2.postMessage(0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (channel) channel.port1.onmessage = null;
    channel?.port1.close();
  };
}

// Lets the event loop run (input, frames) and resumes in a later task.
export const nextTask = (): Promise<void> =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(0);
  });

// The task after the next frame is drawn (or a tenth of a second, where no frame comes: a
// hidden window draws none).
export const untilFrame = (): Promise<void> => {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    const t = setTimeout(resolve, 100);
    afterFrame(() => {
      clearTimeout(t);
      resolve();
    });
  });
};
