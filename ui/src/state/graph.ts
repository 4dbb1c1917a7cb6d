// The knowledge graph view's data: the graph of the notes under a folder, read from the
// core once per opening, and whether it is still being read.
import { drawableGraph, type KnowledgeGraph } from "../lib/graph";
import { invoke as platformInvoke, type Invoke } from "../platform";
import { Store } from "./store";

export type GraphState = { graph: KnowledgeGraph; loading: boolean };

export class GraphStore extends Store<GraphState> {
  private invoke: Invoke;

  constructor(deps: { invoke?: Invoke } = {}) {
    super({ graph: { nodes: [], links: [] }, loading: true });
    this.invoke = deps.invoke ?? platformInvoke;
  }

  // Reads the graph under `workspaceRoot` (nothing without one); the answer of a read
  // cancelled by the returned function is dropped. A failure leaves the graph empty.
  load = (workspaceRoot: string | null): (() => void) => {
    if (workspaceRoot === null) return () => {};
    let live = true;
    this.invoke("get_knowledge_graph", { workspaceRoot })
      .then((g) => live && this.setState({ ...this.state, graph: drawableGraph(g ?? { nodes: [], links: [] }) }))
      .catch((e) => console.error("Failed to load graph data", e))
      .finally(() => live && this.setState({ ...this.state, loading: false }));
    return () => {
      live = false;
    };
  };
}
