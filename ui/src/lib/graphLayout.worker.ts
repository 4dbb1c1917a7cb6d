// Runs the knowledge graph's layout off the page's thread: steps it in slices, posts the
// positions after each slice, and goes idle once it has settled until a node is dragged.
import { GraphLayout, type FromLayout, type ToLayout } from "./graphLayout";

const SLICE_MS = 24;
let layout: GraphLayout | null = null;
let count = 0;
let timer: ReturnType<typeof setTimeout> | null = null;

function post(running: boolean) {
  if (!layout) return;
  const pos = layout.positions(new Float32Array(count * 2));
  const msg: FromLayout = { kind: "positions", pos, running };
  (self as unknown as Worker).postMessage(msg, [pos.buffer]);
}

function run() {
  timer = null;
  if (!layout) return;
  layout.step(SLICE_MS, () => performance.now());
  const running = layout.running(performance.now());
  post(running);
  // Yield between slices so that drag messages are taken promptly.
  if (running) timer = setTimeout(run, 0);
}

function wake() {
  if (timer === null) timer = setTimeout(run, 0);
}

self.onmessage = (e: MessageEvent<ToLayout>) => {
  const m = e.data;
  if (m.kind === "start") {
    count = m.pos.length / 2;
    layout = new GraphLayout(m.pos, m.links, performance.now());
    wake();
  } else if (m.kind === "hold") {
    layout?.hold(m.index, m.x, m.y, performance.now());
    wake();
  } else if (m.kind === "release") {
    layout?.release(m.index, performance.now());
    wake();
  }
};
