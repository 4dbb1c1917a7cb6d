import { describe, expect, it, vi } from "vitest";
import { activeNodeIndex, drawableGraph, graphSummary, showsLabels } from "../src/lib/graph";
import { GraphStore } from "../src/state/graph";
import { pendingCore, settle } from "./pendingCore";

const node = (id: string) => ({ id, name: id.split("/").pop()!.replace(/\.md$/, ""), path: id });

describe("drawable graph", () => {
  it("keeps only links whose two ends are nodes and leaves the answer as it was", () => {
    const answer = {
      nodes: [node("/n/a.md"), node("/n/b.md")],
      links: [
        { source: "/n/a.md", target: "/n/b.md" },
        { source: "/n/a.md", target: "/n/Plan.txt" },
        { source: "/n/ghost.md", target: "/n/a.md" },
        { source: "/n/b.md", target: "/n/b.md" },
      ],
    };
    const copy = JSON.parse(JSON.stringify(answer));
    const g = drawableGraph(answer);
    expect(g.links).toEqual([
      { source: "/n/a.md", target: "/n/b.md" },
      { source: "/n/b.md", target: "/n/b.md" },
    ]);
    expect(g.nodes).toEqual(answer.nodes);
    expect(answer).toEqual(copy);
  });

  it("always uses the plural in the header", () => {
    expect(graphSummary(1, 1)).toBe("1 nodes connected by 1 links");
    expect(graphSummary(0, 0)).toBe("0 nodes connected by 0 links");
  });

  it.each([
    ["/n/a.md", 1],
    ["/n/A.md", -1],
    [null, -1],
  ])("colours the node /n/a.md for active %j", (active, index) =>
    expect(activeNodeIndex(["/n/b.md", "/n/a.md"], active)).toBe(index));

  it.each([
    [1, false],
    [1.5, false],
    [1.5001, true],
    [4, true],
  ])("labels at zoom %d: %s", (z, shown) => expect(showsLabels(z)).toBe(shown));
});

describe("graph store", () => {
  const g = (...ids: string[]) => ({ nodes: ids.map(node), links: [{ source: ids[0], target: "/n/missing.md" }] });

  it("reads nothing without a folder, and drops the answer of a read that was cancelled", async () => {
    const core = pendingCore();
    const store = new GraphStore({ invoke: core.invoke });
    store.load(null);
    expect(core.calls).toEqual([]);
    const cancelA = store.load("/a");
    expect(core.calls[0].args).toEqual({ workspaceRoot: "/a" });
    cancelA();
    store.load("/b");
    const [a, b] = core.calls.splice(0);
    a.resolve(g("/a/x.md"));
    await settle();
    expect(store.getSnapshot()).toEqual({ graph: { nodes: [], links: [] }, loading: true });
    b.resolve(g("/b/y.md"));
    await settle();
    // the answer is drawn as the view can draw it: no link to a missing node
    expect(store.getSnapshot()).toEqual({ graph: { nodes: [node("/b/y.md")], links: [] }, loading: false });
  });

  it("ends loading with an empty graph on a failure or an empty answer", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    for (const [how, value] of [["fail", "no folder"], ["answer", null]] as const) {
      const core = pendingCore();
      const store = new GraphStore({ invoke: core.invoke });
      store.load("/n");
      await core[how]("get_knowledge_graph", value);
      expect(store.getSnapshot(), how).toEqual({ graph: { nodes: [], links: [] }, loading: false });
    }
    expect(log).toHaveBeenCalledWith("Failed to load graph data", "no folder");
    log.mockRestore();
  });
});
