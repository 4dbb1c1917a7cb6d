// The page's entry: the one script the window's page loads. It brings the style sheet
// and draws the App into the page's root element; views the first screen does not show
// come later, each in a chunk of its own.
import { createRoot } from "react-dom/client";
import "katex/dist/katex.min.css";
import "./index.css";
import App from "./App";
import { storedFiles } from "./state/page";

// No StrictMode: its double mount would register the one-shot "cli-open" listener
// twice and run the start-up loads twice. The restored tabs' files are read first.
void storedFiles().then((files) => createRoot(document.getElementById("root")!).render(<App files={files} />));
