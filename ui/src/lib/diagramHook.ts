// What the app and the diagram document (diagramDocument.ts) share; nothing else, so that
// neither bundle takes in the other.

// Draws a diagram's source under an element id into an SVG text; rejects on a source
// Mermaid cannot draw. `between` is awaited after the source is read (and the code for
// its kind of diagram loaded) and before its layout, so that the window draws a frame and
// takes its keys between the two.
export type DiagramDrawer = (id: string, source: string, between: () => Promise<void>) => Promise<string>;

// Set on the diagram document's window by the app before its script loads: the script
// hands it the drawer.
export const READY_HOOK = "__velloraDiagramReady";
