// A rejection's text: the bridge rejects with the bare message, other failures are Errors.
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
