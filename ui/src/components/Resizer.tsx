// The splitter's drag handle between two panes.
import { memo, useEffect, useRef, useState } from "react";

type Props = { onResize: (delta: number) => void; direction?: "horizontal" | "vertical"; className?: string };

// A thin drag handle; reports pointer movement only, the owner applies the limits.
function Resizer({ onResize, direction = "horizontal", className = "" }: Props) {
  const [dragging, setDragging] = useState(false);
  const onResizeRef = useRef(onResize);
  onResizeRef.current = onResize;

  useEffect(() => {
    if (!dragging) return;
    const horizontal = direction === "horizontal";
    const cursor = horizontal ? "cursor-col-resize" : "cursor-row-resize";
    document.body.classList.add("select-none", cursor);
    const move = (e: MouseEvent) => {
      const d = horizontal ? e.movementX : e.movementY;
      if (d !== 0) onResizeRef.current(d);
    };
    const up = () => setDragging(false);
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      document.body.classList.remove("select-none", "cursor-col-resize", "cursor-row-resize");
    };
  }, [dragging, direction]);

  const shape =
    direction === "horizontal" ? "w-1 -mx-0.5 cursor-col-resize self-stretch" : "h-1 -my-0.5 cursor-row-resize w-full";
  return (
    <div
      role="separator"
      aria-orientation={direction === "horizontal" ? "vertical" : "horizontal"}
      data-testid="resizer"
      className={`${shape} relative z-10 shrink-0 transition-colors ${
        dragging ? "bg-accent" : "bg-transparent hover:bg-accent/50"
      } ${className}`}
      onMouseDown={(e) => {
        e.preventDefault();
        setDragging(true);
      }}
    />
  );
}

export default memo(Resizer);
