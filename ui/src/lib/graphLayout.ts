// The knowledge graph's force layout (d3-force: links, many-body charge, centring, with the
// usual decay), over flat position arrays so that it can run in a worker and hand its
// positions over without copying objects. It stops once it settles or after its cool-down.
import { forceCenter, forceLink, forceManyBody, forceSimulation, type Simulation, type SimulationNodeDatum } from "d3-force";

export const COOLDOWN_MS = 15000;
const ALPHA_DECAY = 0.0228;
const VELOCITY_DECAY = 0.4;
const DRAG_ALPHA_TARGET = 0.3;

type Node = SimulationNodeDatum & { index: number };

export class GraphLayout {
  private readonly nodes: Node[];
  private readonly sim: Simulation<Node, undefined>;
  private started = 0;

  constructor(pos: Float32Array, links: Uint32Array, now: number) {
    const count = pos.length / 2;
    this.nodes = Array.from({ length: count }, (_, i) => ({ index: i, x: pos[2 * i], y: pos[2 * i + 1], vx: 0, vy: 0 }));
    const linkData = [];
    for (let j = 0; j < links.length; j += 2) linkData.push({ source: links[j], target: links[j + 1] });
    this.sim = forceSimulation<Node>(this.nodes)
      .alphaDecay(ALPHA_DECAY)
      .velocityDecay(VELOCITY_DECAY)
      .force("link", forceLink(linkData))
      .force("charge", forceManyBody())
      .force("center", forceCenter())
      .stop();
    this.started = now;
  }

  // Whether the layout still moves: it stops when the simulation cools below its floor or
  // its time is up, unless a node is held.
  running(now: number): boolean {
    if (this.sim.alphaTarget() > 0) return true;
    return this.sim.alpha() >= this.sim.alphaMin() && now - this.started < COOLDOWN_MS;
  }

  // Steps the simulation until `budgetMs` has passed (at least one step), answering the steps taken.
  step(budgetMs: number, clock: () => number): number {
    const end = clock() + budgetMs;
    let n = 0;
    do {
      this.sim.tick();
      n++;
    } while (clock() < end && this.running(clock()));
    return n;
  }

  positions(out: Float32Array): Float32Array {
    for (let i = 0; i < this.nodes.length; i++) {
      out[2 * i] = this.nodes[i].x ?? 0;
      out[2 * i + 1] = this.nodes[i].y ?? 0;
    }
    return out;
  }

  // A node held by the pointer: fixed where it is put, the rest kept moving gently.
  hold(i: number, x: number, y: number, now: number) {
    const n = this.nodes[i];
    if (!n) return;
    n.fx = n.x = x;
    n.fy = n.y = y;
    this.sim.alphaTarget(DRAG_ALPHA_TARGET);
    this.started = now;
  }

  release(i: number, now: number) {
    const n = this.nodes[i];
    if (!n) return;
    n.fx = null;
    n.fy = null;
    this.sim.alphaTarget(0);
    this.started = now;
  }
}

// Messages between the view and the layout worker.
export type ToLayout =
  | { kind: "start"; pos: Float32Array; links: Uint32Array }
  | { kind: "hold"; index: number; x: number; y: number }
  | { kind: "release"; index: number };
export type FromLayout = { kind: "positions"; pos: Float32Array; running: boolean };
