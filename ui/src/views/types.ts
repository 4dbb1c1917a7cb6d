// Props of the views that plug into the App's slots (see slots.ts).

export type UpdateDialogProps = { onClose: () => void; onUpdateAvailable: (flag: boolean) => void };
