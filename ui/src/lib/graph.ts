// What the knowledge graph view draws from the core's graph answer.

import type { GraphLink, GraphNode, KnowledgeGraph } from "../platform/commands";

export type { GraphLink, GraphNode, KnowledgeGraph };

export const ACTIVE_NODE_COLOR = "#ff7f50";
export const NODE_COLOR = "#71717a";
export const LINK_COLOR = "rgba(255, 255, 255, 0.1)";
export const LABEL_COLOR = "rgba(255, 255, 255, 0.8)";
export const LABEL_MIN_ZOOM = 1.5;

// The answer may link a note to a file that is no node (a wikilink naming "Plan.txt"); the
// graph component cannot draw a link to a missing node, so only links between nodes are kept.
export function drawableGraph(graph: KnowledgeGraph): KnowledgeGraph {
  const ids = new Set(graph.nodes.map((n) => n.id));
  return {
    nodes: graph.nodes.map((n) => ({ ...n })),
    links: graph.links.filter((l) => ids.has(l.source) && ids.has(l.target)).map((l) => ({ ...l })),
  };
}

// The node drawn in the active colour: the one whose path is the active file's, exactly
// (paths differing only in case are other files); -1 for none.
export function activeNodeIndex(paths: readonly string[], activeFilePath: string | null): number {
  return activeFilePath === null ? -1 : paths.indexOf(activeFilePath);
}

export const showsLabels = (zoom: number): boolean => zoom > LABEL_MIN_ZOOM;

export function graphSummary(nodes: number, links: number): string {
  return `${nodes} nodes connected by ${links} links`;
}
