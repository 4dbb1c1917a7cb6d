// A core for the store tests whose answers the test gives by hand, in any order; every
// call waits until it is answered or failed.
import type { Invoke } from "../src/platform";

export type PendingCall = { name: string; args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void };

export const settle = () => new Promise((r) => setTimeout(r, 0));

export function pendingCore() {
  const calls: PendingCall[] = [];
  const invoke = ((name: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => calls.push({ name, args, resolve, reject }))) as Invoke;
  // The oldest pending call of that name, taken off the list.
  const take = (name: string): PendingCall => {
    const i = calls.findIndex((c) => c.name === name);
    if (i < 0) throw new Error(`no pending ${name}; pending: ${calls.map((c) => c.name).join(", ")}`);
    return calls.splice(i, 1)[0];
  };
  const answer = async (name: string, value: unknown) => {
    take(name).resolve(value);
    await settle();
  };
  const fail = async (name: string, error: unknown) => {
    take(name).reject(error);
    await settle();
  };
  return { invoke, calls, take, answer, fail };
}
