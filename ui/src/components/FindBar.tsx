// The floating find box over the editor. The App keeps the term and the matches; the bar
// shows the field, the count and the buttons.
import { useEffect, useRef } from "react";
import { ChevronDown, ChevronUp, Search, X } from "lucide-react";
import { matchCountText } from "../lib/findNav";

export type FindBarProps = {
  isVisible: boolean;
  onClose: () => void;
  searchTerm: string;
  onSearchTermChange: (text: string) => void;
  matchCount: number;
  onNext: () => void;
  onPrev: () => void;
};

export default function FindBar({ isVisible, onClose, searchTerm, onSearchTermChange, matchCount, onNext, onPrev }: FindBarProps) {
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!isVisible) return;
    field.current?.focus();
    field.current?.select();
  }, [isVisible]);

  if (!isVisible) return null;

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    const act = (fn: () => void) => {
      e.preventDefault();
      fn();
    };
    if (e.key === "Escape") act(onClose);
    else if (e.key === "Enter") act(e.shiftKey ? onPrev : onNext);
    else if (e.key === "ArrowDown") act(onNext);
    else if (e.key === "ArrowUp") act(onPrev);
  };

  const button = "rounded p-1 text-text-muted hover:bg-white/5 hover:text-text-primary";
  return (
    <div
      className="fixed right-8 top-4 z-50 flex items-center gap-2 rounded-lg border border-border bg-secondary px-3 py-1.5 text-text-primary shadow-2xl"
      data-testid="find-bar"
    >
      <Search size={14} className="shrink-0 text-text-muted" />
      <input
        ref={field}
        value={searchTerm}
        onChange={(e) => onSearchTermChange(e.target.value)}
        onKeyDown={onKeyDown}
        placeholder="Find..."
        spellCheck={false}
        autoComplete="off"
        className="w-40 border-none bg-transparent text-sm text-text-primary outline-none placeholder:text-text-muted"
      />
      {searchTerm !== "" && (
        <span className="whitespace-nowrap border-l border-border pl-2 font-mono text-[10px] uppercase text-text-muted" data-testid="find-count">
          {matchCountText(matchCount)}
        </span>
      )}
      <button type="button" className={button} onClick={onPrev} title="Previous match" aria-label="Previous match">
        <ChevronUp size={14} />
      </button>
      <button type="button" className={button} onClick={onNext} title="Next match" aria-label="Next match">
        <ChevronDown size={14} />
      </button>
      <button type="button" className={button} onClick={onClose} title="Close" aria-label="Close find bar">
        <X size={14} />
      </button>
    </div>
  );
}
