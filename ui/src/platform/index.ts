// The page side of the platform layer: the only code that touches the bridge.
type Bridge = {
  invoke(name: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
};

declare global {
  interface Window {
    __VELLORA__?: Bridge;
  }
}

function bridge(): Bridge {
  const b = window.__VELLORA__;
  if (!b) throw new Error("Vellora bridge is not available");
  return b;
}

export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(name, args) as Promise<T>;
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return bridge().listen(event, handler as (p: unknown) => void);
}
