// Full-window overlay drawing the notes under a folder as a force-directed graph of their
// wikilinks; a click on a node opens that note. Its colours are fixed, not themed.
import { useEffect, useRef, useState } from "react";
import ForceGraph from "force-graph";
import { X } from "lucide-react";
import { invoke } from "../platform";
import {
  LABEL_COLOR,
  LINK_COLOR,
  drawableGraph,
  graphSummary,
  nodeColor,
  showsLabels,
  type GraphNode,
  type KnowledgeGraph,
} from "../lib/graph";

export type KnowledgeGraphViewProps = {
  workspaceRoot: string | null;
  activeFilePath: string | null;
  onNodeClick: (path: string) => void;
  onClose: () => void;
};

type DrawnNode = GraphNode & { x?: number; y?: number };

export default function KnowledgeGraphView({ workspaceRoot, activeFilePath, onNodeClick, onClose }: KnowledgeGraphViewProps) {
  const [graph, setGraph] = useState<KnowledgeGraph>({ nodes: [], links: [] });
  const [loading, setLoading] = useState(true);
  const canvasHost = useRef<HTMLDivElement>(null);
  // Handlers read through a ref: the graph component is built once per load.
  const latest = useRef({ activeFilePath, onNodeClick, onClose });
  latest.current = { activeFilePath, onNodeClick, onClose };

  useEffect(() => {
    if (workspaceRoot === null) return;
    let live = true;
    invoke("get_knowledge_graph", { workspaceRoot })
      .then((g) => live && setGraph(drawableGraph(g ?? { nodes: [], links: [] })))
      .catch((e) => console.error("Failed to load graph data", e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [workspaceRoot]);

  useEffect(() => {
    const host = canvasHost.current;
    if (loading || !host) return;
    const fg = new ForceGraph<DrawnNode>(host)
      .width(window.innerWidth)
      .height(window.innerHeight)
      .backgroundColor("transparent")
      .nodeId("id")
      .linkSource("source")
      .linkTarget("target")
      .nodeLabel("name")
      .nodeRelSize(6)
      .linkColor(() => LINK_COLOR)
      .linkWidth(1)
      .linkDirectionalParticles(1)
      .linkDirectionalParticleSpeed(0.01)
      .linkDirectionalParticleColor(() => LINK_COLOR)
      .nodeCanvasObject((node, ctx, zoom) => {
        const x = node.x ?? 0;
        const y = node.y ?? 0;
        ctx.fillStyle = nodeColor(node, latest.current.activeFilePath);
        ctx.beginPath();
        ctx.arc(x, y, 4, 0, 2 * Math.PI);
        ctx.fill();
        if (showsLabels(zoom)) {
          ctx.font = `${12 / zoom}px Inter, system-ui, sans-serif`;
          ctx.textAlign = "center";
          ctx.textBaseline = "middle";
          ctx.fillStyle = LABEL_COLOR;
          ctx.fillText(node.name, x, y + 8);
        }
      })
      .onNodeClick((node) => {
        latest.current.onNodeClick(node.path);
        latest.current.onClose();
      })
      .graphData({ nodes: graph.nodes.map((n) => ({ ...n })), links: graph.links.map((l) => ({ ...l })) });
    const onResize = () => fg.width(window.innerWidth).height(window.innerHeight);
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      fg._destructor();
      host.replaceChildren();
    };
  }, [loading, graph]);

  return (
    <div className="fixed inset-0 z-[55] flex flex-col bg-zinc-950/90 text-white backdrop-blur-md" data-testid="knowledge-graph">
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
