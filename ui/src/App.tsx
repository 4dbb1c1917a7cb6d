import { useEffect, useState } from "react";
import { invoke } from "./platform";

// Placeholder page: shows that the window is alive and the core answers.
export default function App() {
  const [answer, setAnswer] = useState("…");
  useEffect(() => {
    invoke<unknown>("git_capabilities", {})
      .then((v) => setAnswer(JSON.stringify(v)))
      .catch((e) => setAnswer(String(e)));
  }, []);
  return (
    <main className="p-8 font-sans">
      <h1 className="text-2xl font-semibold">Vellora</h1>
      <p data-testid="core-answer">{answer}</p>
    </main>
  );
}
