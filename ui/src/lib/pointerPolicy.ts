// What the pointer may do to a document of the page (the page's own, or the preview's): the
// context menu is the text-field menu on text fields and editable elements and nothing
// elsewhere, and no link click navigates anything away (the preview's links included).
import { isTextField, type Listeners } from "./events";
import { showTextContextMenu } from "../platform";

// `Element` of whichever document's realm: the preview's elements come from its frame.
function isElement(n: EventTarget | null): n is Element {
  return !!n && (n as Node).nodeType === 1;
}

// The event's target or its nearest ancestor matching `selector`.
export function closestInTarget(e: Event, selector: string): Element | null {
  return isElement(e.target) ? e.target.closest(selector) : null;
}

// Installs the policy on `doc`, through `on`.
export function installPointerPolicy(doc: Document, on: Listeners): void {
  const onContext = (e: MouseEvent) => {
    e.preventDefault();
    if (isTextField(isElement(e.target) ? e.target : null)) showTextContextMenu().catch((err) => console.error("Failed to create context menu", err));
  };
  const onClick = (e: MouseEvent) => {
    if (closestInTarget(e, "a")) e.preventDefault();
  };
  on.add(doc, "contextmenu", onContext);
  on.add(doc, "click", onClick);
  on.add(doc, "auxclick", onClick);
}
