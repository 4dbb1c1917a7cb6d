// The application version for the views that show it; "1.0.0" when the query fails.
import { useEffect, useState } from "react";
import { getVersion } from "../platform";

export const FALLBACK_VERSION = "1.0.0";

export function useAppVersion(): string {
  const [version, setVersion] = useState("...");
  useEffect(() => {
    let live = true;
    getVersion()
      .then((v) => live && setVersion(v))
      .catch((e) => {
        console.error("Failed to get version", e);
        if (live) setVersion(FALLBACK_VERSION);
      });
    return () => {
      live = false;
    };
  }, []);
  return version;
}
