import { createRoot } from "react-dom/client";
import "katex/dist/katex.min.css";
import "./index.css";
import App from "./App";

// No StrictMode: its double mount would register the one-shot "cli-open" listener
// twice and run the start-up loads twice.
createRoot(document.getElementById("root")!).render(<App />);
