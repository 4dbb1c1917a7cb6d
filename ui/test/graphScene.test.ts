import { describe, expect, it } from "vitest";
import { ACTIVE_NODE_COLOR, LABEL_COLOR, LINK_COLOR, NODE_COLOR } from "../src/lib/graph";
import { GraphLayout } from "../src/lib/graphLayout";
import {
  MAX_ZOOM,
  MIN_ZOOM,
  LayeredFrames,
  buildScene,
  centredCamera,
  drawFrame,
  hitIndex,
  nodeAt,
  toGraph,
  visibleLinks,
  visibleNodes,
  viewOf,
  zoomAt,
  type Scene,
} from "../src/lib/graphScene";

const node = (id: string) => ({ id, name: id.replace(/\.md$/, ""), path: `/n/${id}` });

// Three nodes placed by hand: a at the origin, b 100 units right, c far away.
function scene(): Scene {
  const s = buildScene({
    nodes: [node("a.md"), node("b.md"), node("c.md")],
    links: [
      { source: "a.md", target: "b.md" },
      { source: "b.md", target: "c.md" },
    ],
  });
  s.pos = Float32Array.from([0, 0, 100, 0, 5000, 5000]);
  return s;
}

// A canvas context that records what was drawn: dots by the fill colour in force and the
// labels written.
function recorder() {
  const dots: { color: string; x: number; y: number }[] = [];
  const labels: string[] = [];
  const segments: number[][] = [];
  let color = "";
  let pending: { x: number; y: number }[] = [];
  let pendingSegs: number[][] = [];
  let last: number[] = [];
  const ctx = {
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    font: "",
    textAlign: "start" as CanvasTextAlign,
    textBaseline: "alphabetic" as CanvasTextBaseline,
    setTransform() {},
    clearRect() {},
    beginPath() {
      pending = [];
      pendingSegs = [];
    },
    moveTo(x: number, y: number) {
      last = [x, y];
    },
    lineTo(x: number, y: number) {
      pendingSegs.push([...last, x, y]);
    },
    arc(x: number, y: number) {
      pending.push({ x, y });
    },
    rect(x: number, y: number, w: number, h: number) {
      pending.push({ x: x + w / 2, y: y + h / 2 });
    },
    fillRect(x: number, y: number, w: number, h: number) {
      dots.push({ color: ctx.fillStyle as string, x: x + w / 2, y: y + h / 2 });
    },
    fill() {
      color = ctx.fillStyle as string;
      for (const p of pending) dots.push({ color, ...p });
    },
    stroke() {
      segments.push(...pendingSegs);
    },
    fillText(t: string) {
      labels.push(t);
    },
  };
  return { ctx, dots, labels, segments };
}

describe("graph scene", () => {
  it("indexes nodes once and keeps only links between them", () => {
    const s = buildScene({
      nodes: [node("a.md"), node("b.md"), node("a.md")],
      links: [
        { source: "a.md", target: "b.md" },
        { source: "a.md", target: "Plan.txt" },
        { source: "b.md", target: "b.md" },
      ],
    });
    expect(s.count).toBe(2);
    expect([...s.links]).toEqual([0, 1, 1, 1]);
    expect(s.pos.length).toBe(4);
    // The seeded layout spreads the nodes apart.
    expect(Math.hypot(s.pos[0] - s.pos[2], s.pos[1] - s.pos[3])).toBeGreaterThan(5);
  });

  it("culls nodes and links outside the view, keeping a link that crosses it", () => {
    const s = scene();
    s.pos = Float32Array.from([-1000, 0, 1000, 0, 5000, 5000]); // a-b crosses the view, b-c does not
    const view = viewOf(centredCamera(800, 600), 800, 600, 0);
    expect(visibleNodes(s, view)).toEqual([]);
    expect(visibleLinks(s, view)).toEqual([0]);
  });

  it.each([
    // zoom, screen point, the node hit
    [1, 400, 300, 0], // a's centre
    [1, 405.9, 300, 0], // inside the 6-unit hit circle
    [1, 406.5, 300, -1], // just outside it
    [2, 411, 300, 0], // at zoom 2 the circle is 12 px
    [1, 500, 300, 1], // b
  ])("at zoom %d the point (%d, %d) hits node %d", (k, sx, sy, want) => {
    const s = scene();
    const cam = { k, x: 400, y: 300 };
    const g = toGraph(cam, sx, sy);
    expect(nodeAt(hitIndex(s), g.x, g.y)).toBe(want);
  });

  it("zooms about the pointer within the zoom limits", () => {
    const c = centredCamera(800, 600);
    const z = zoomAt(c, 100, 50, 2);
    expect(toGraph(z, 100, 50)).toEqual(toGraph(c, 100, 50));
    expect(zoomAt(c, 0, 0, 1e9).k).toBe(MAX_ZOOM);
    expect(zoomAt(c, 0, 0, 1e-9).k).toBe(MIN_ZOOM);
  });

  it("draws visible nodes in their colours, one particle per visible link, and labels only above zoom 1.5", () => {
    for (const [k, labelled] of [
      [1.5, false],
      [1.6, true],
    ] as const) {
      const s = scene();
      const r = recorder();
      const drawn = drawFrame(r.ctx, { scene: s, camera: { k, x: 400, y: 300 }, width: 800, height: 600, ratio: 1, frame: 50, active: 1 });
      // c is out of view; its link to b starts in view and is drawn.
      expect(drawn).toEqual({ nodes: 2, links: 2 });
      const nodes = r.dots.filter((d) => d.color !== LINK_COLOR);
      expect(nodes).toEqual([
        { color: NODE_COLOR, x: 0, y: 0 },
        { color: ACTIVE_NODE_COLOR, x: 100, y: 0 },
      ]);
      // Frame 50 at speed 0.01: halfway along a -> b.
      expect(r.dots.filter((d) => d.color === LINK_COLOR)).toEqual([
        { color: LINK_COLOR, x: 50, y: 0 },
        { color: LINK_COLOR, x: 2550, y: 2500 },
      ]);
      expect(r.segments).toEqual([
        [0, 0, 100, 0],
        [100, 0, 5000, 5000],
      ]);
      expect(r.labels).toEqual(labelled ? ["a", "b"] : []);
      if (labelled) expect(r.ctx.fillStyle).toBe(LABEL_COLOR);
    }
  });
});

describe("layered frames", () => {
  it("keeps the still layers while panning inside the margin and draws them again when anything else changes", () => {
    const s = scene();
    const screen = recorder();
    const blits: number[][] = [];
    const ctx = Object.assign(screen.ctx, { drawImage: (_: unknown, x: number, y: number) => blits.push([x, y]) });
    const layers = new LayeredFrames(() => ({ width: 0, height: 0, getContext: () => recorder().ctx }), 100);
    const frame = (camera: { k: number; x: number; y: number }, version = 0, active = -1) =>
      layers.draw(ctx, { scene: s, camera, width: 800, height: 600, ratio: 1, frame: 50, active }, version);

    frame({ k: 1, x: 400, y: 300 });
    expect(layers.redraws).toBe(1);
    expect(blits).toEqual([
      [-100, -100],
      [-100, -100],
    ]);
    // A pan of 60 px: the same layers, shifted; the particle moves with the view.
    screen.dots.length = 0;
    frame({ k: 1, x: 460, y: 300 });
    expect(layers.redraws).toBe(1);
    expect(blits.slice(2)).toEqual([
      [-40, -100],
      [-40, -100],
    ]);
    expect(screen.dots[0]).toEqual({ color: LINK_COLOR, x: 50, y: 0 });
    for (const [camera, version, active] of [
      [{ k: 1, x: 600, y: 300 }, 0, -1], // past the margin
      [{ k: 2, x: 600, y: 300 }, 0, -1], // zoomed
      [{ k: 2, x: 600, y: 300 }, 1, -1], // the nodes moved
      [{ k: 2, x: 600, y: 300 }, 1, 0], // another current note
    ] as const) {
      const before = layers.redraws;
      frame(camera, version, active);
      expect(layers.redraws).toBe(before + 1);
    }
  });
});

describe("graph layout", () => {
  it("pulls linked nodes together, settles, and keeps a held node where it is put", () => {
    const s = buildScene({
      nodes: Array.from({ length: 30 }, (_, i) => node(`${i}.md`)),
      links: Array.from({ length: 29 }, (_, i) => ({ source: `${i}.md`, target: `${i + 1}.md` })),
    });
    let now = 0;
    const clock = () => (now += 1);
    const layout = new GraphLayout(s.pos, s.links, 0);
    layout.hold(0, 500, 500, now);
    for (let i = 0; i < 50; i++) layout.step(10, clock);
    const held = layout.positions(new Float32Array(60));
    expect([held[0], held[1]]).toEqual([500, 500]);
    layout.release(0, now);
    let steps = 0;
    while (layout.running(now) && steps < 5000) steps += layout.step(10, clock);
    expect(layout.running(now)).toBe(false);
    const pos = layout.positions(new Float32Array(60));
    // Neighbours along the chain end up near the link distance, far closer than the seed spread.
    const d = Math.hypot(pos[20] - pos[22], pos[21] - pos[23]);
    expect(d).toBeGreaterThan(5);
    expect(d).toBeLessThan(80);
  });
});
