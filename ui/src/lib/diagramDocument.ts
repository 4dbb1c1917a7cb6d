// Runs inside the diagram document (see diagrams.ts), never in the app's: Mermaid draws
// into the body of the window it was loaded in, which here holds nothing but the diagram
// being drawn.
import mermaid from "mermaid";
import { READY_HOOK, type DiagramDrawer } from "./diagramHook";

// What a diagram's own configuration (front matter, an init directive) may not set:
// Mermaid's own list, and every key whose value Mermaid writes into the diagram's CSS.
// `secure` guards top-level keys only, so theme variables go whole.
export const SECURE_KEYS = [
  "secure",
  "securityLevel",
  "startOnLoad",
  "maxTextSize",
  "suppressErrorRendering",
  "maxEdges",
  "themeCSS",
  "themeVariables",
  "fontFamily",
  "altFontFamily",
  "dompurifyConfig",
];

mermaid.initialize({
  startOnLoad: false,
  theme: "dark",
  securityLevel: "strict",
  suppressErrorRendering: true,
  secure: SECURE_KEYS,
});

const draw: DiagramDrawer = async (id, source, between) => {
  try {
    await mermaid.parse(source);
    await between();
    return (await mermaid.render(id, source)).svg;
  } finally {
    document.getElementById("d" + id)?.remove();
    document.getElementById(id)?.remove();
  }
};

const host = window as unknown as Record<string, ((d: DiagramDrawer) => void) | undefined>;
const ready = host[READY_HOOK];
delete host[READY_HOOK];
ready?.(draw);
