// The command palette: a modal command list with a search field. The command-menu widget
// filters and handles the keys; each entry runs one App callback and closes the palette.
import * as Dialog from "@radix-ui/react-dialog";
import { Command } from "cmdk";
import { useLayoutEffect, useRef, useState } from "react";
import {
  Columns2,
  FileDown,
  FilePlus,
  FileUp,
  FolderMinus,
  FolderOpen,
  FolderPlus,
  GitBranch,
  Layers,
  Maximize2,
  RefreshCw,
  Search,
  Settings,
  Type,
  type LucideIcon,
} from "lucide-react";
import { paletteKeys } from "../lib/heldKeys";
import { paletteGroups, searchText, type PaletteActions, type PaletteIcon } from "../state/palette";

const ICONS: Record<PaletteIcon, LucideIcon> = {
  "file-plus": FilePlus,
  "file-up": FileUp,
  search: Search,
  "file-down": FileDown,
  columns: Columns2,
  maximize: Maximize2,
  type: Type,
  layers: Layers,
  branch: GitBranch,
  refresh: RefreshCw,
  "folder-open": FolderOpen,
  "folder-plus": FolderPlus,
  "folder-minus": FolderMinus,
  settings: Settings,
};

export type CommandPaletteProps = PaletteActions & {
  isOpen: boolean;
  onClose: () => void;
  hasWorkspace: boolean;
  isTypewriterMode: boolean;
};

// The search field. On the palette's first opening its code loads after the shortcut; what
// was typed meanwhile was held (lib/heldKeys) and goes into the field the moment it exists.
function PaletteField() {
  const field = useRef<HTMLInputElement>(null);
  const [search, setSearch] = useState("");
  useLayoutEffect(() => {
    field.current?.focus();
    if (!paletteKeys.holding) return;
    const { text, keys } = paletteKeys.take();
    setSearch(text);
    // The list keys act on the list filtered by that text, so they go once it is drawn.
    if (keys.length > 0)
      setTimeout(() => {
        for (const key of keys) field.current?.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      });
  }, []);
  return (
    <Command.Input
      ref={field}
      autoFocus
      value={search}
      onValueChange={setSearch}
      placeholder="Type a command or search..."
      className="h-12 w-full bg-transparent text-sm text-text-primary outline-none placeholder:text-text-muted"
    />
  );
}

export default function CommandPalette(props: CommandPaletteProps) {
  const { isOpen, onClose } = props;
  const groups = paletteGroups(props);
  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] bg-black/50 backdrop-blur-sm" data-testid="palette-backdrop" />
        <Dialog.Content
          aria-describedby={undefined}
          // The App puts the focus back into the editor itself.
          onCloseAutoFocus={(e) => e.preventDefault()}
          // The shortcut sheet may open over the palette; its clicks are its own.
          onInteractOutside={(e) => {
            if ((e.target as Element | null)?.closest?.("[data-overlay=shortcut-help]")) e.preventDefault();
          }}
          className="fixed left-1/2 top-[20vh] z-[61] w-[calc(100%-2rem)] max-w-[32rem] -translate-x-1/2 overflow-hidden rounded-xl border border-border bg-secondary text-text-primary shadow-2xl outline-none"
          data-testid="command-palette"
        >
          <Dialog.Title className="sr-only">Command Palette</Dialog.Title>
          <Command label="Command Palette" className="flex flex-col">
            <div className="flex items-center gap-2 border-b border-border px-4">
              <Search size={16} className="shrink-0 text-text-muted" />
              <PaletteField />
            </div>
            <Command.List className="max-h-[300px] [scrollbar-width:none] [&::-webkit-scrollbar]:hidden overflow-y-auto p-2">
              <Command.Empty className="py-6 text-center text-sm text-text-muted">No results found.</Command.Empty>
              {groups.map((g) =>
                g.entries.length === 0 ? null : (
                  <Command.Group
                    key={g.heading}
                    heading={g.heading}
                    className="[[cmdk-group]:not([hidden])~&]:mt-1 [[cmdk-group]:not([hidden])~&]:border-t [[cmdk-group]:not([hidden])~&]:border-border [[cmdk-group]:not([hidden])~&]:pt-1 [&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:py-1.5 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:text-text-muted"
                  >
                    {g.entries.map((e) => {
                      const Icon = ICONS[e.icon];
                      return (
                        <Command.Item
                          key={e.label}
                          value={searchText(e)}
                          onSelect={() => {
                            e.run();
                            onClose();
                          }}
                          className="flex cursor-pointer items-center gap-3 rounded-md px-2 py-2 text-sm text-text-primary data-[selected=true]:bg-accent/20 data-[selected=true]:text-accent"
                        >
                          <Icon size={16} className="shrink-0" />
                          <span className="flex-1 truncate">{e.label}</span>
                          {e.hint && (
                            <span className="rounded bg-white/5 px-1.5 py-0.5 font-mono text-[10px] uppercase opacity-50">{e.hint}</span>
                          )}
                          {e.badge && <span className="text-[10px] font-bold uppercase text-accent">{e.badge}</span>}
                        </Command.Item>
                      );
                    })}
                  </Command.Group>
                ),
              )}
            </Command.List>
          </Command>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
