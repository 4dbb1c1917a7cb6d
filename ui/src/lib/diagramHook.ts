// What the app and the diagram document (diagramDocument.ts) share; nothing else, so that
// neither bundle takes in the other.

// Draws a diagram's source under an element id into an SVG text; rejects on a source
// Mermaid cannot draw.
export type DiagramDrawer = (id: string, source: string) => Promise<string>;

// Set on the diagram document's window by the app before its script loads: the script
// hands it the drawer.
export const READY_HOOK = "__velloraDiagramReady";
