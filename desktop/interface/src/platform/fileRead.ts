// Reading files of the file service in pieces. WebKit hands an app-scheme answer to the
// page without flow control, so one answer of hundreds of megabytes holds every other
// answer (a small command) behind it; a file asked for piece by piece leaves room between
// the pieces. Every piece names the file's size and version, so that a file replaced or
// written during the read is read again rather than pieced together from two contents.
import { appendBody, BridgeError, ByteAssembly, postForStream, readHead, type BodyHead } from './transport';

/** The next piece is asked for only when the previous one has arrived, so a big read never holds other answers of the app scheme behind it. */
export const FILE_PIECE_BYTES = 4 * 1024 * 1024;

/** Reads in all before a file that keeps changing is given up. */
const READ_ATTEMPTS = 3;

/** Status of the failure when the file kept changing (a failing facility). */
const STATUS_FAILED = 422;

/** The whole file's size announced by the shell; null from a shell that does not say. */
function announcedSize(response: Response): number | null {
  const header = response.headers.get('X-File-Size');
  const size = header === null || header.trim() === '' ? NaN : Number(header);
  return Number.isSafeInteger(size) && size >= 0 ? size : null;
}

const CHANGED = Symbol('changed');

/** One read from the start; CHANGED when a piece came from another version of the file. */
async function readOnce(path: string, pieceBytes: number): Promise<Uint8Array | typeof CHANGED> {
  let assembly: ByteAssembly | null = null;
  let version: string | null = null;
  for (;;) {
    const offset = assembly?.length ?? 0;
    const response = await postForStream('fs/read_bytes', { json: { path, offset, length: pieceBytes } });
    const pieceVersion = response.headers.get('X-File-Version');
    const size = announcedSize(response);
    if (assembly === null) {
      version = pieceVersion;
      assembly = new ByteAssembly(size ?? pieceBytes);
    } else if (pieceVersion !== version) {
      await response.body?.cancel().catch(() => {});
      return CHANGED;
    }
    if (size !== null) assembly.reserve(size);
    const got = await appendBody(response, assembly);
    // More than asked: a shell without ranges sent the whole file, which is only whole
    // when it came first.
    if (got > pieceBytes) {
      if (offset === 0) return assembly.bytes();
      return CHANGED;
    }
    if (got < pieceBytes || (size !== null && assembly.length >= size)) return assembly.bytes();
  }
}

/**
 * Reads a whole file in pieces of `pieceBytes` into one buffer sized from the file's
 * announced size. A file that changes during the read is read again from its start, up
 * to three reads in all; then the read fails.
 */
export async function readFileInPieces(path: string, pieceBytes = FILE_PIECE_BYTES): Promise<Uint8Array> {
  for (let attempt = 0; attempt < READ_ATTEMPTS; attempt += 1) {
    const bytes = await readOnce(path, pieceBytes);
    if (bytes !== CHANGED) return bytes;
  }
  throw new BridgeError(`the file changed while it was read: ${path}`, STATUS_FAILED);
}

/** The file's size and at most its first `maxBytes` bytes, asked for as a range. */
export async function readFileHead(path: string, maxBytes: number): Promise<BodyHead> {
  const response = await postForStream('fs/read_bytes', { json: { path, offset: 0, length: maxBytes } });
  const size = announcedSize(response);
  const head = await readHead(response, maxBytes);
  // A shell without ranges sends the whole file; its Content-Length is then the size.
  return { size: size ?? head.size, bytes: head.bytes };
}
