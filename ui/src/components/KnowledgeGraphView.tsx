// Full-window overlay drawing the notes under a folder as a force-directed graph of their
// wikilinks; a click on a node opens that note. Its colours are fixed, not themed.
// The graph is read by its store (state/graph); the layout runs in a worker; each frame
// draws only what is in view (lib/graphScene).
import { useEffect, useRef, useState } from "react";
import { X } from "lucide-react";
import { useStore } from "../hooks/useStore";
import { activeNodeIndex, graphSummary } from "../lib/graph";
import { GraphLayout, type FromLayout, type ToLayout } from "../lib/graphLayout";
import {
  buildScene,
  centredCamera,
  drawFrame,
  LayeredFrames,
  hitIndex,
  nodeAt,
  toGraph,
  wheelFactor,
  zoomAt,
  type Camera,
  type HitIndex,
  type Scene,
} from "../lib/graphScene";
import { GraphStore } from "../state/graph";

export type KnowledgeGraphViewProps = {
  workspaceRoot: string | null;
  activeFilePath: string | null;
  onNodeClick: (path: string) => void;
  onClose: () => void;
};

// A press that moves less than this is a click, not a drag.
const CLICK_TOLERANCE_PX = 5;
// Main-thread layout time per frame when no worker can be had.
const FALLBACK_SLICE_MS = 6;

type Layout = { send(m: ToLayout): void; stop(): void };

// The layout in a worker; where none can be started, in small slices on this thread.
function startLayout(scene: Scene, onPositions: (m: FromLayout) => void): Layout {
  const start: ToLayout = { kind: "start", pos: scene.pos.slice(), links: scene.links.slice() };
  try {
    const worker = new Worker(new URL("../lib/graphLayout.worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (e: MessageEvent<FromLayout>) => onPositions(e.data);
    worker.postMessage(start, [start.pos.buffer, start.links.buffer]);
    return { send: (m) => worker.postMessage(m), stop: () => worker.terminate() };
  } catch (e) {
    console.warn("graph layout runs on the page's thread:", e);
  }
  const layout = new GraphLayout(start.pos, start.links, performance.now());
  let raf = requestAnimationFrame(function slice() {
    if (layout.running(performance.now())) {
      layout.step(FALLBACK_SLICE_MS, () => performance.now());
      onPositions({ kind: "positions", pos: layout.positions(new Float32Array(start.pos.length)), running: layout.running(performance.now()) });
    }
    raf = requestAnimationFrame(slice);
  });
  return {
    send: (m) => {
      if (m.kind === "hold") layout.hold(m.index, m.x, m.y, performance.now());
      else if (m.kind === "release") layout.release(m.index, performance.now());
    },
    stop: () => cancelAnimationFrame(raf),
  };
}

export default function KnowledgeGraphView({ workspaceRoot, activeFilePath, onNodeClick, onClose }: KnowledgeGraphViewProps) {
  const [store] = useState(() => new GraphStore());
  const { graph, loading } = useStore(store);
  const canvasHost = useRef<HTMLDivElement>(null);
  const tooltip = useRef<HTMLDivElement>(null);
  // Handlers read through a ref: the scene is built once per load.
  const latest = useRef({ activeFilePath, onNodeClick, onClose });
  latest.current = { activeFilePath, onNodeClick, onClose };

  useEffect(() => store.load(workspaceRoot), [store, workspaceRoot]);

  useEffect(() => {
    const host = canvasHost.current;
    if (loading || !host) return;
    const scene = buildScene(graph);
    const canvas = document.createElement("canvas");
    canvas.style.display = "block";
    host.replaceChildren(canvas);
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    let width = 0;
    let height = 0;
    let ratio = 1;
    const resize = () => {
      width = window.innerWidth;
      height = window.innerHeight;
      ratio = window.devicePixelRatio || 1;
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
    };
    resize();
    let camera: Camera = centredCamera(width, height);
    let hits: HitIndex | null = null;
    const index = () => (hits ??= hitIndex(scene));

    // The host says whether the layout still moves (read by tests and benchmarks).
    host.dataset.layout = "running";
    type Press = { id: number; x: number; y: number; node: number; camera: Camera; moved: boolean };
    let press: Press | null = null;
    let settled = false;
    let version = 0; // counts position changes
    const layout = startLayout(scene, (m) => {
      if (m.pos.length === scene.pos.length) scene.pos = m.pos;
      hits = null;
      version++;
      settled = !m.running;
      const state = m.running ? "running" : "settled";
      if (host.dataset.layout !== state) host.dataset.layout = state;
    });

    // While nodes move every frame is drawn whole; once they rest the still parts are kept.
    const layers = new LayeredFrames((w, h) => Object.assign(document.createElement("canvas"), { width: w, height: h }));
    let frame = 0;
    let raf = requestAnimationFrame(function draw() {
      const active = activeNodeIndex(scene.paths, latest.current.activeFilePath);
      const f = { scene, camera, width, height, ratio, frame, active };
      if (settled && !press?.moved) layers.draw(ctx, f, version);
      else drawFrame(ctx, f);
      if (frame === 0) performance.mark("vellora-graph-first-frame");
      frame++;
      raf = requestAnimationFrame(draw);
    });

    const local = (e: { clientX: number; clientY: number }) => {
      const r = canvas.getBoundingClientRect();
      return { sx: e.clientX - r.left, sy: e.clientY - r.top };
    };
    const nodeUnder = (e: { clientX: number; clientY: number }) => {
      const { sx, sy } = local(e);
      const g = toGraph(camera, sx, sy);
      return nodeAt(index(), g.x, g.y);
    };
    const showTip = (e: PointerEvent, node: number) => {
      const tip = tooltip.current;
      if (!tip) return;
      if (node < 0) {
        tip.style.visibility = "hidden";
        return;
      }
      tip.textContent = scene.names[node];
      tip.style.left = `${e.clientX}px`;
      tip.style.top = `${e.clientY + 18}px`;
      tip.style.visibility = "visible";
    };

    const onDown = (e: PointerEvent) => {
      if (e.button !== 0) return;
      press = { id: e.pointerId, x: e.clientX, y: e.clientY, node: nodeUnder(e), camera, moved: false };
      canvas.setPointerCapture?.(e.pointerId);
    };
    const onMove = (e: PointerEvent) => {
      if (!press || e.pointerId !== press.id) {
        const node = nodeUnder(e);
        canvas.style.cursor = node >= 0 ? "pointer" : "";
        showTip(e, node);
        return;
      }
      const dx = e.clientX - press.x;
      const dy = e.clientY - press.y;
      if (!press.moved && Math.hypot(dx, dy) <= CLICK_TOLERANCE_PX) return;
      press.moved = true;
      if (press.node >= 0) {
        const { sx, sy } = local(e);
        const g = toGraph(camera, sx, sy);
        scene.pos[2 * press.node] = g.x;
        scene.pos[2 * press.node + 1] = g.y;
        hits = null;
        version++;
        layout.send({ kind: "hold", index: press.node, x: g.x, y: g.y });
        showTip(e, press.node);
      } else {
        camera = { k: press.camera.k, x: press.camera.x + dx, y: press.camera.y + dy };
      }
    };
    const onUp = (e: PointerEvent) => {
      const p = press;
      if (!p || e.pointerId !== p.id) return;
      press = null;
      canvas.releasePointerCapture?.(e.pointerId);
      if (p.moved) {
        if (p.node >= 0) layout.send({ kind: "release", index: p.node });
        return;
      }
      const node = nodeUnder(e);
      if (node >= 0) {
        latest.current.onNodeClick(scene.paths[node]);
        latest.current.onClose();
      }
    };
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const { sx, sy } = local(e);
      camera = zoomAt(camera, sx, sy, wheelFactor(e.deltaY, e.deltaMode));
    };
    const onLeave = () => {
      if (tooltip.current) tooltip.current.style.visibility = "hidden";
    };
    canvas.addEventListener("pointerdown", onDown);
    canvas.addEventListener("pointermove", onMove);
    canvas.addEventListener("pointerup", onUp);
    canvas.addEventListener("pointercancel", onUp);
    canvas.addEventListener("pointerleave", onLeave);
    canvas.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("resize", resize);
    return () => {
      cancelAnimationFrame(raf);
      layout.stop();
      window.removeEventListener("resize", resize);
      host.replaceChildren();
    };
  }, [loading, graph]);

  return (
    // No backdrop blur: the graph animates every frame, and the compositor would blur the
    // whole window again for each one (a few frames a second without a GPU).
    <div className="fixed inset-0 z-[55] flex flex-col bg-zinc-950/90 text-white" data-testid="knowledge-graph">
      <header className="relative z-10 flex items-start justify-between px-8 py-6">
        <div>
          <h2 className="flex items-center gap-2 text-lg font-semibold text-white">
            Knowledge Graph
            <span className="rounded-full bg-accent/20 px-2 py-0.5 text-[10px] font-bold uppercase text-accent">Beta</span>
          </h2>
          <p className="mt-1 text-xs text-zinc-400" data-testid="graph-summary">
            {graphSummary(graph.nodes.length, graph.links.length)}
          </p>
        </div>
        <button type="button" onClick={onClose} aria-label="Close graph" className="rounded-full p-1 text-zinc-400 transition-transform duration-200 hover:rotate-90 hover:text-white">
          <X size={24} />
        </button>
      </header>
      <div className="relative min-h-0 flex-1 cursor-move">
        {loading ? (
          <div className="absolute inset-0 flex items-center justify-center">
            <div className="h-10 w-10 animate-spin rounded-full border-2 border-accent border-t-transparent" data-testid="graph-loading" />
          </div>
        ) : (
          <div ref={canvasHost} className="fixed inset-0" data-testid="graph-canvas" />
        )}
      </div>
      <div
        ref={tooltip}
        className="pointer-events-none fixed z-20 -translate-x-1/2 rounded bg-black/70 px-2 py-1 text-xs text-white"
        style={{ visibility: "hidden" }}
        data-testid="graph-tooltip"
      />
      <footer className="relative z-10 flex items-center gap-6 px-8 py-4 text-[10px] uppercase tracking-wider text-zinc-500">
        <span className="flex items-center gap-2">
          <span className="h-2 w-2 rounded-full bg-accent shadow-[0_0_6px_var(--color-accent)]" />
          Current File
        </span>
        <span className="flex items-center gap-2">
          <span className="h-2 w-2 rounded-full bg-zinc-500" />
          Other Notes
        </span>
        <span className="normal-case italic">Scroll to zoom • Drag to move • Click to open</span>
      </footer>
    </div>
  );
}
