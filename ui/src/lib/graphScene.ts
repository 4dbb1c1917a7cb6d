// The knowledge graph's scene: node positions in flat arrays, the camera, what lies in view,
// hit-testing through a quadtree, and the drawing of one frame. Everything outside the view
// costs one bounds test per node or link and nothing else, so a collection of thousands of
// notes draws as fast as the part of it that is on screen.
import { quadtree, type Quadtree } from "d3-quadtree";
import { LABEL_COLOR, LINK_COLOR, NODE_COLOR, ACTIVE_NODE_COLOR, showsLabels, type KnowledgeGraph } from "./graph";

export const NODE_RADIUS = 4; // drawn, in graph units
export const HIT_RADIUS = 6; // the pointer's hit area, in graph units
export const PARTICLE_SPEED = 0.01; // share of a link covered per frame
export const PARTICLE_DIAMETER = 4;
export const MIN_ZOOM = 0.01;
export const MAX_ZOOM = 1000;
const LABEL_OFFSET = 8;
const LABEL_FONT = "Inter, system-ui, sans-serif";

export type Camera = { k: number; x: number; y: number }; // screen = graph * k + (x, y)

export type Scene = {
  count: number;
  names: string[];
  paths: string[];
  ids: string[];
  links: Uint32Array; // source, target index pairs
  pos: Float32Array; // x, y pairs
};

// Nodes by index and links as index pairs; links to ids that are no node are left out
// (see drawableGraph) and so are repeated ids after the first.
export function buildScene(graph: KnowledgeGraph): Scene {
  const index = new Map<string, number>();
  const names: string[] = [];
  const paths: string[] = [];
  const ids: string[] = [];
  for (const n of graph.nodes) {
    if (index.has(n.id)) continue;
    index.set(n.id, ids.length);
    ids.push(n.id);
    names.push(n.name);
    paths.push(n.path);
  }
  const pairs: number[] = [];
  for (const l of graph.links) {
    const s = index.get(l.source);
    const t = index.get(l.target);
    if (s !== undefined && t !== undefined) pairs.push(s, t);
  }
  return { count: ids.length, names, paths, ids, links: Uint32Array.from(pairs), pos: seedPositions(ids.length) };
}

// The force layout's own starting arrangement (a phyllotaxis spiral), cheap and spread evenly,
// so the first frame shows every node before the layout has run a single step.
export function seedPositions(count: number): Float32Array {
  const pos = new Float32Array(count * 2);
  const angle = Math.PI * (3 - Math.sqrt(5));
  for (let i = 0; i < count; i++) {
    const r = 10 * Math.sqrt(0.5 + i);
    const a = i * angle;
    pos[2 * i] = r * Math.cos(a);
    pos[2 * i + 1] = r * Math.sin(a);
  }
  return pos;
}

export function centredCamera(width: number, height: number): Camera {
  return { k: 1, x: width / 2, y: height / 2 };
}

export const toGraph = (c: Camera, sx: number, sy: number) => ({ x: (sx - c.x) / c.k, y: (sy - c.y) / c.k });

// Zooms by `factor` keeping the graph point under (sx, sy) in place.
export function zoomAt(c: Camera, sx: number, sy: number, factor: number): Camera {
  const k = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, c.k * factor));
  const g = toGraph(c, sx, sy);
  return { k, x: sx - g.x * k, y: sy - g.y * k };
}

// The wheel step of the usual zoom behaviour: a notch of 100 pixels is a factor of about 1.22.
export const wheelFactor = (deltaY: number, deltaMode: number) => Math.pow(2, -deltaY * (deltaMode === 1 ? 0.05 : deltaMode ? 1 : 0.002));

export type View = { x0: number; y0: number; x1: number; y1: number };

// The graph rectangle on screen, widened by `margin` graph units.
export function viewOf(c: Camera, width: number, height: number, margin: number): View {
  return { x0: -c.x / c.k - margin, y0: -c.y / c.k - margin, x1: (width - c.x) / c.k + margin, y1: (height - c.y) / c.k + margin };
}

export function visibleNodes(scene: Scene, view: View): number[] {
  const out: number[] = [];
  const p = scene.pos;
  for (let i = 0; i < scene.count; i++) {
    const x = p[2 * i];
    const y = p[2 * i + 1];
    if (x >= view.x0 && x <= view.x1 && y >= view.y0 && y <= view.y1) out.push(i);
  }
  return out;
}

// Links whose bounding box meets the view (a link crossing the view with both ends outside
// it is still drawn).
export function visibleLinks(scene: Scene, view: View): number[] {
  const out: number[] = [];
  const p = scene.pos;
  const l = scene.links;
  for (let j = 0; j < l.length; j += 2) {
    const ax = p[2 * l[j]];
    const ay = p[2 * l[j] + 1];
    const bx = p[2 * l[j + 1]];
    const by = p[2 * l[j + 1] + 1];
    if (Math.max(ax, bx) < view.x0 || Math.min(ax, bx) > view.x1 || Math.max(ay, by) < view.y0 || Math.min(ay, by) > view.y1) continue;
    out.push(j >> 1);
  }
  return out;
}

export type HitIndex = Quadtree<number>;

export function hitIndex(scene: Scene): HitIndex {
  const p = scene.pos;
  return quadtree<number>()
    .x((i) => p[2 * i])
    .y((i) => p[2 * i + 1])
    .addAll(Array.from({ length: scene.count }, (_, i) => i));
}

// The node whose hit circle holds the graph point, the nearest when several do; or -1.
export function nodeAt(index: HitIndex, x: number, y: number): number {
  return index.find(x, y, HIT_RADIUS) ?? -1;
}

// Where a link's particle is in frame `frame`: all start at the source together.
export const particleRatio = (frame: number) => (frame * PARTICLE_SPEED) % 1;

type Ctx = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "clearRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "arc"
  | "rect"
  | "fill"
  | "fillRect"
  | "stroke"
  | "fillText"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "font"
  | "textAlign"
  | "textBaseline"
>;

export type FrameInput = {
  scene: Scene;
  camera: Camera;
  width: number; // CSS pixels
  height: number;
  ratio: number; // device pixels per CSS pixel
  frame: number;
  active: number; // index of the current document's node, or -1
};

// Circles smaller than this radius on screen are drawn as squares: nearly the same pixels, a
// fraction of the cost. Particles are faint (a tenth of white), so they stay squares longer.
const ROUND_MIN_PX = 1.5;
const ROUND_PARTICLE_MIN_PX = 2.5;

function addDot(ctx: Ctx, x: number, y: number, r: number, round: boolean) {
  if (round) {
    ctx.moveTo(x + r, y);
    ctx.arc(x, y, r, 0, 2 * Math.PI);
  } else {
    ctx.rect(x - r, y - r, 2 * r, 2 * r);
  }
}

function clear(ctx: Ctx, width: number, height: number, ratio: number) {
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
}

const useCamera = (ctx: Ctx, c: Camera, ratio: number) => ctx.setTransform(ratio * c.k, 0, 0, ratio * c.k, ratio * c.x, ratio * c.y);

export function drawLinks(ctx: Ctx, scene: Scene, c: Camera, links: number[]) {
  const p = scene.pos;
  ctx.strokeStyle = LINK_COLOR;
  ctx.lineWidth = 1 / c.k;
  ctx.beginPath();
  for (const j of links) {
    const a = scene.links[2 * j];
    const b = scene.links[2 * j + 1];
    ctx.moveTo(p[2 * a], p[2 * a + 1]);
    ctx.lineTo(p[2 * b], p[2 * b + 1]);
  }
  ctx.stroke();
}

// One particle per link, all at the same share of their links. Small ones are squares drawn
// one by one (the cheapest primitive a canvas has); large ones circles in one path.
export function drawParticles(ctx: Ctx, scene: Scene, c: Camera, links: number[], frame: number) {
  const p = scene.pos;
  const t = particleRatio(frame);
  const r = PARTICLE_DIAMETER / 2 / Math.sqrt(c.k);
  const round = r * c.k >= ROUND_PARTICLE_MIN_PX;
  ctx.fillStyle = LINK_COLOR;
  if (round) ctx.beginPath();
  for (const j of links) {
    const a = scene.links[2 * j];
    const b = scene.links[2 * j + 1];
    const x = p[2 * a] + (p[2 * b] - p[2 * a]) * t;
    const y = p[2 * a + 1] + (p[2 * b + 1] - p[2 * a + 1]) * t;
    if (round) addDot(ctx, x, y, r, true);
    else ctx.fillRect(x - r, y - r, 2 * r, 2 * r);
  }
  if (round) ctx.fill();
}

export function drawNodes(ctx: Ctx, scene: Scene, c: Camera, nodes: number[], active: number) {
  const p = scene.pos;
  const round = NODE_RADIUS * c.k >= ROUND_MIN_PX;
  ctx.fillStyle = NODE_COLOR;
  ctx.beginPath();
  for (const i of nodes) if (i !== active) addDot(ctx, p[2 * i], p[2 * i + 1], NODE_RADIUS, round);
  ctx.fill();
  if (active >= 0) {
    ctx.fillStyle = ACTIVE_NODE_COLOR;
    ctx.beginPath();
    addDot(ctx, p[2 * active], p[2 * active + 1], NODE_RADIUS, round);
    ctx.fill();
  }
  if (showsLabels(c.k)) {
    ctx.font = `${12 / c.k}px ${LABEL_FONT}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillStyle = LABEL_COLOR;
    for (const i of nodes) ctx.fillText(scene.names[i], p[2 * i], p[2 * i + 1] + LABEL_OFFSET);
  }
}

// Labels hang below their node, so nodes just outside the view may still show one.
const nodeMargin = (c: Camera) => NODE_RADIUS + (showsLabels(c.k) ? LABEL_OFFSET + 12 / c.k : 0);

// Draws one frame in one canvas: links, their particles, nodes and (zoomed in) labels.
export function drawFrame(ctx: Ctx, f: FrameInput): { nodes: number; links: number } {
  const { scene, camera: c } = f;
  clear(ctx, f.width, f.height, f.ratio);
  useCamera(ctx, c, f.ratio);
  const nodes = visibleNodes(scene, viewOf(c, f.width, f.height, nodeMargin(c)));
  const links = visibleLinks(scene, viewOf(c, f.width, f.height, 0));
  drawLinks(ctx, scene, c, links);
  drawParticles(ctx, scene, c, links, f.frame);
  drawNodes(ctx, scene, c, nodes, f.active);
  return { nodes: nodes.length, links: links.length };
}

type Surface = { width: number; height: number; getContext(kind: "2d"): unknown };
type Blit = Ctx & { drawImage(image: CanvasImageSource, dx: number, dy: number): void };

// Draws frames with the still parts kept as pictures: links (below the particles) and nodes
// with their labels (above them) are drawn into two layers a margin larger than the view, and
// are drawn again only when the positions, the zoom, the current node or the size change, or
// when panning leaves the margin. Otherwise a frame is two copies and the particles.
export class LayeredFrames {
  private links: Surface | null = null;
  private nodes: Surface | null = null;
  private key = "";
  private drawnWith: Camera | null = null;
  private version = -1;
  redraws = 0;

  constructor(
    private readonly makeSurface: (width: number, height: number) => Surface,
    private readonly margin = 400,
  ) {}

  draw(ctx: Blit, f: FrameInput, version: number): { nodes: number; links: number } {
    const { scene, camera: c, width, height, ratio } = f;
    const m = this.margin;
    const key = `${width}x${height}@${ratio}:${c.k}:${f.active}`;
    const d = this.drawnWith;
    const dx = d ? c.x - d.x : 0;
    const dy = d ? c.y - d.y : 0;
    if (!d || key !== this.key || version !== this.version || Math.abs(dx) > m || Math.abs(dy) > m) {
      this.render(f, version, key);
    }
    const at = this.drawnWith!;
    const ox = Math.round((c.x - at.x - m) * ratio);
    const oy = Math.round((c.y - at.y - m) * ratio);
    clear(ctx, width, height, ratio);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(this.links as unknown as CanvasImageSource, ox, oy);
    // Particles in the camera the layers were drawn with, so they sit exactly on the links.
    const shown = { k: c.k, x: at.x + ox / ratio + m, y: at.y + oy / ratio + m };
    useCamera(ctx, shown, ratio);
    const links = visibleLinks(scene, viewOf(shown, width, height, 0));
    drawParticles(ctx, scene, shown, links, f.frame);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(this.nodes as unknown as CanvasImageSource, ox, oy);
    return { nodes: -1, links: links.length };
  }

  private render(f: FrameInput, version: number, key: string) {
    const { scene, camera: c, ratio } = f;
    const m = this.margin;
    const w = f.width + 2 * m;
    const h = f.height + 2 * m;
    const pw = Math.round(w * ratio);
    const ph = Math.round(h * ratio);
    if (!this.links || this.links.width !== pw || this.links.height !== ph) {
      this.links = this.makeSurface(pw, ph);
      this.nodes = this.makeSurface(pw, ph);
    }
    // The layers' camera: the view's, shifted by the margin.
    const lc = { k: c.k, x: c.x + m, y: c.y + m };
    const lctx = this.links.getContext("2d") as Ctx;
    clear(lctx, w, h, ratio);
    useCamera(lctx, lc, ratio);
    drawLinks(lctx, scene, lc, visibleLinks(scene, viewOf(lc, w, h, 0)));
    const nctx = this.nodes!.getContext("2d") as Ctx;
    clear(nctx, w, h, ratio);
    useCamera(nctx, lc, ratio);
    drawNodes(nctx, scene, lc, visibleNodes(scene, viewOf(lc, w, h, nodeMargin(lc))), f.active);
    this.drawnWith = { k: c.k, x: c.x, y: c.y };
    this.key = key;
    this.version = version;
    this.redraws++;
  }
}
