import { describe, expect, it } from "vitest";
import { afterFrame } from "../src/lib/timers";
import { quietFor } from "../src/lib/userActivity";

const nextFrame = () => new Promise<void>((r) => afterFrame(r));
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const busy = (ms: number) => {
  const end = performance.now() + ms;
  while (performance.now() < end);
};

describe("user activity", () => {
  it("a key whose work holds the thread past the quiet time counts from the frame after it", async () => {
    const quiet = quietFor(200);
    await sleep(250);
    expect(quiet()).toBe(true);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "End", ctrlKey: true }));
    expect(quiet()).toBe(false);
    busy(300);
    await nextFrame();
    expect(quiet()).toBe(false);
    await sleep(250);
    expect(quiet()).toBe(true);
  });

  it("a press of a button or a wheel turn counts at once", async () => {
    const quiet = quietFor(20);
    for (const e of [new MouseEvent("mousedown"), new WheelEvent("wheel")]) {
      await sleep(30);
      expect(quiet()).toBe(true);
      window.dispatchEvent(e);
      expect(quiet()).toBe(false);
    }
  });
});
