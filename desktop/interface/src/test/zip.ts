// A ZIP reader fake that reads real archives (stored or deflated entries) the way the
// shell's reader does, so that tests can hand the interface real decks.
import { inflateRawSync } from 'node:zlib';
import type { ZipReader } from '../platform/shell';

function entriesOf(bytes: Uint8Array): Map<string, Uint8Array> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = bytes.length - 22;
  while (end >= 0 && view.getUint32(end, true) !== 0x06054b50) end -= 1;
  if (end < 0) throw new Error('Not a zip archive');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries = new Map<string, Uint8Array>();
  const decoder = new TextDecoder();
  for (let i = 0; i < count; i += 1) {
    if (view.getUint32(at, true) !== 0x02014b50) throw new Error('Damaged central directory');
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true);
    const comment = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    const dataAt = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const data = bytes.subarray(dataAt, dataAt + packed);
    entries.set(name, method === 0 ? data.slice() : new Uint8Array(inflateRawSync(data)));
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

/** A ZIP reader over real archive bytes; `paths` gives the archives opened by path. */
export function realZip(paths: (path: string) => Uint8Array = () => {
  throw new Error('no archive by path');
}): { handlers: Partial<ZipReader>; open: () => number } {
  const archives = new Map<number, Map<string, Uint8Array>>();
  let next = 1;
  const entry = (handle: number, name: string) => {
    const bytes = archives.get(handle)?.get(name);
    if (!bytes) throw new Error(`no entry ${name}`);
    return bytes;
  };
  return {
    handlers: {
      open: async (source) => {
        const entries = entriesOf(source instanceof Uint8Array ? source : paths(source.path));
        const handle = next++;
        archives.set(handle, entries);
        return { handle, entries: [...entries.keys()] };
      },
      readText: async (handle, name) => new TextDecoder().decode(entry(handle, name)),
      readBase64: async (handle, name) => Buffer.from(entry(handle, name)).toString('base64'),
      readBytes: async (handle, name) => entry(handle, name),
      close: async (handle) => {
        archives.delete(handle);
      },
    },
    open: () => archives.size,
  };
}

/** A stored (uncompressed) ZIP archive of the given entries. */
export function makeZip(files: Record<string, string | Uint8Array>): Uint8Array {
  const encoder = new TextEncoder();
  const locals: Uint8Array[] = [];
  const centrals: Uint8Array[] = [];
  let offset = 0;
  for (const [name, content] of Object.entries(files)) {
    const nameBytes = encoder.encode(name);
    const data = typeof content === 'string' ? encoder.encode(content) : content;
    const local = new Uint8Array(30 + nameBytes.length + data.length);
    const lv = new DataView(local.buffer);
    lv.setUint32(0, 0x04034b50, true);
    lv.setUint16(4, 20, true);
    lv.setUint32(18, data.length, true);
    lv.setUint32(22, data.length, true);
    lv.setUint16(26, nameBytes.length, true);
    local.set(nameBytes, 30);
    local.set(data, 30 + nameBytes.length);
    const central = new Uint8Array(46 + nameBytes.length);
    const cv = new DataView(central.buffer);
    cv.setUint32(0, 0x02014b50, true);
    cv.setUint16(6, 20, true);
    cv.setUint32(20, data.length, true);
    cv.setUint32(24, data.length, true);
    cv.setUint16(28, nameBytes.length, true);
    cv.setUint32(42, offset, true);
    central.set(nameBytes, 46);
    locals.push(local);
    centrals.push(central);
    offset += local.length;
  }
  const centralSize = centrals.reduce((n, c) => n + c.length, 0);
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, centrals.length, true);
  ev.setUint16(10, centrals.length, true);
  ev.setUint32(12, centralSize, true);
  ev.setUint32(16, offset, true);
  const out = new Uint8Array(offset + centralSize + 22);
  let at = 0;
  for (const part of [...locals, ...centrals, end]) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
