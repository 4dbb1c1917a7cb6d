import { describe, expect, it } from "vitest";
import { activeNodeIndex, drawableGraph, graphSummary, showsLabels } from "../src/lib/graph";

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
