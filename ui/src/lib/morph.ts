// Turns a shown node into a copy of a newly built one by changing it where they differ,
// instead of putting the new node in its place. Putting a new block into a long preview
// costs WebKit a layout and restyle of everything shown (hundreds of ms with hundreds of
// formulas), while changing text or an attribute inside a block shown costs little; most
// edits change a few characters of one block.
//
// The result is the new node's markup exactly: same nodes, attributes in the same order,
// same text. Where that cannot be had by small changes, the new node takes the old one's place.

// Elements that hold state of their own (playback, a loaded frame, a drawing), and
// templates, whose content is not among their children: never reused when anything
// about them changed.
const REPLACE_WHOLE = new Set(["audio", "canvas", "embed", "iframe", "object", "template", "video"]);

// isEqualNode overlooks the order of attributes and a template's content; the markup
// does not (and it is only serialised for nodes already found alike).
const equal = (a: Node, b: Node) =>
  a.isEqualNode(b) && (a.nodeType !== Node.ELEMENT_NODE || (a as Element).outerHTML === (b as Element).outerHTML);

const sameKind = (a: Node, b: Node): boolean => {
  if (a.nodeType !== b.nodeType) return false;
  if (a.nodeType !== Node.ELEMENT_NODE) return true;
  const x = a as Element;
  const y = b as Element;
  return x.namespaceURI === y.namespaceURI && x.localName === y.localName && !REPLACE_WHOLE.has(x.localName);
};

// Gives `to` the attribute values of `from` when both name the same attributes in the same
// order (so the markup serialises alike); false when they do not.
function copyAttributes(to: Element, from: Element): boolean {
  const a = to.attributes;
  const b = from.attributes;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].name !== b[i].name || a[i].namespaceURI !== b[i].namespaceURI) return false;
  for (let i = 0; i < b.length; i++) if (a[i].value !== b[i].value) a[i].value = b[i].value;
  return true;
}

// Makes `old` equal `nu` and answers the node that now stands for `nu` in `old`'s place:
// `old` itself, or `nu` moved there. `nu` may be taken apart.
export function morphNode(old: Node, nu: Node): Node {
  if (equal(old, nu)) return old;
  if (!sameKind(old, nu) || (old.nodeType === Node.ELEMENT_NODE && !copyAttributes(old as Element, nu as Element))) {
    old.parentNode?.replaceChild(nu, old);
    return nu;
  }
  if (old.nodeType === Node.TEXT_NODE || old.nodeType === Node.COMMENT_NODE) {
    (old as CharacterData).data = (nu as CharacterData).data;
    return old;
  }
  if (old.nodeType !== Node.ELEMENT_NODE) {
    old.parentNode?.replaceChild(nu, old);
    return nu;
  }
  morphChildren(old as Element, nu as Element);
  return old;
}

// Children alike at both ends are changed in place; those between are swapped for the new.
function morphChildren(old: Element, nu: Element) {
  const a = Array.from(old.childNodes);
  const b = Array.from(nu.childNodes);
  let s = 0;
  while (s < a.length && s < b.length && sameKind(a[s], b[s])) s++;
  let e = 0;
  while (e < a.length - s && e < b.length - s && sameKind(a[a.length - 1 - e], b[b.length - 1 - e])) e++;
  const ref = e > 0 ? a[a.length - e] : null;
  for (let i = s; i < a.length - e; i++) old.removeChild(a[i]);
  for (let i = s; i < b.length - e; i++) old.insertBefore(b[i], ref);
  for (let i = 0; i < s; i++) morphNode(a[i], b[i]);
  for (let i = 1; i <= e; i++) morphNode(a[a.length - i], b[b.length - i]);
}

// Whether `old` can be turned into `nu` node for node at the top level.
export function morphable(old: readonly Node[], nu: readonly Node[]): boolean {
  return old.length === nu.length && old.every((n, i) => sameKind(n, nu[i]));
}
