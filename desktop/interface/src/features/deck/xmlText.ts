// The character data of a slide's XML as text. The deck reader matches runs with a
// pattern rather than parsing the document (it runs the same way in the page and in
// tests), so the references XML allows in character data are resolved here.

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

// One pass over the text: what a reference gives is never read again, so "&amp;lt;"
// is "&lt;" and not "<". Names are case-sensitive and a hex reference takes a lower
// case "x" only, as XML has them.
const REFERENCE = /&(?:#([0-9]+)|#x([0-9A-Fa-f]+)|(amp|lt|gt|quot|apos));/g;

/** Whether XML allows the code point as a character of a document. */
function isXmlChar(point: number): boolean {
  return (
    point === 0x9 ||
    point === 0xa ||
    point === 0xd ||
    (point >= 0x20 && point <= 0xd7ff) ||
    (point >= 0xe000 && point <= 0xfffd) ||
    (point >= 0x10000 && point <= 0x10ffff)
  );
}

/**
 * The text with the five named entities and the decimal and hex character references
 * replaced by their characters; a reference to a code point XML does not allow, and
 * anything else that looks like an entity, stays as written.
 */
export function decodeXmlText(text: string): string {
  if (!text.includes('&')) return text;
  return text.replace(REFERENCE, (whole, decimal?: string, hex?: string, name?: string) => {
    if (name !== undefined) return NAMED[name] ?? whole;
    const point = decimal !== undefined ? Number.parseInt(decimal, 10) : Number.parseInt(hex ?? '', 16);
    return isXmlChar(point) ? String.fromCodePoint(point) : whole;
  });
}
