// The one transport to the native side of the desktop program: same-origin POST
// requests to routes under `__ipc/` of the app scheme. Every answer carries a status;
// failures come back as a JSON string holding the error text.

const IPC_PREFIX = '/__ipc/';

/** A failure reported by the native side, with the native side's own text. */
export class BridgeError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'BridgeError';
    this.status = status;
  }
}

export type Payload = { json: unknown } | { bytes: Uint8Array };

async function send(route: string, payload: Payload): Promise<Response> {
  const init: RequestInit =
    'bytes' in payload
      ? {
          method: 'POST',
          headers: { 'Content-Type': 'application/octet-stream' },
          body: payload.bytes as BodyInit,
        }
      : {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(payload.json ?? {}),
        };
  const response = await fetch(IPC_PREFIX + route, init);
  if (!response.ok) {
    throw new BridgeError(await failureText(route, response), response.status);
  }
  return response;
}

async function failureText(route: string, response: Response): Promise<string> {
  let text = '';
  try {
    text = await response.text();
  } catch {
    // the body could not be read: the status alone is told
  }
  return failureTextOf(route, response.status, text);
}

/** The native side's error text (a JSON string), or the route and status when it has none. */
function failureTextOf(route: string, status: number, body: string): string {
  const fallback = `${route.split('?')[0]} failed with status ${status}`;
  try {
    const text: unknown = JSON.parse(body);
    return typeof text === 'string' && text !== '' ? text : fallback;
  } catch {
    return fallback;
  }
}

/** POST and read a JSON answer. */
export async function postForJson<T>(route: string, payload: Payload): Promise<T> {
  const response = await send(route, payload);
  return JSON.parse(await response.text()) as T;
}

/**
 * POST and read a JSON answer before returning: the page waits, and draws nothing, until
 * the native side has answered. Only for the one question the first frame depends on.
 */
export function postForJsonNow<T>(route: string, json: unknown): T {
  const request = new XMLHttpRequest();
  request.open('POST', IPC_PREFIX + route, false);
  request.setRequestHeader('Content-Type', 'application/json');
  try {
    request.send(JSON.stringify(json ?? {}));
  } catch (error) {
    throw new BridgeError(`${route.split('?')[0]} failed: ${String(error)}`, 0);
  }
  if (request.status < 200 || request.status > 299) {
    throw new BridgeError(failureTextOf(route, request.status, request.responseText), request.status);
  }
  return JSON.parse(request.responseText) as T;
}

/** POST and hand over the answer as it begins, for a caller that reads it as it comes. */
export function postForStream(route: string, payload: Payload): Promise<Response> {
  return send(route, payload);
}

/** POST and read a byte answer. */
export async function postForBytes(route: string, payload: Payload): Promise<Uint8Array> {
  return readAllBytes(await send(route, payload));
}

/** The start of a byte answer and the size of the whole. */
export interface BodyHead {
  /** The whole body's size: its Content-Length, or what arrived when it ended early; null if unknown. */
  size: number | null;
  bytes: Uint8Array;
}

/**
 * Reads the first `maxBytes` of a body and cancels the rest, so that the size and the
 * headers of a recording can be had without streaming hundreds of megabytes.
 */
export async function readHead(response: Response, maxBytes: number): Promise<BodyHead> {
  const header = response.headers.get('Content-Length');
  const declared = header === null || header.trim() === '' ? NaN : Number(header);
  const size = Number.isSafeInteger(declared) && declared >= 0 ? declared : null;
  const reader = response.body?.getReader();
  if (!reader) {
    const all = new Uint8Array(await response.arrayBuffer());
    return { size: size ?? all.byteLength, bytes: all.slice(0, maxBytes) };
  }
  const buffer = new Uint8Array(maxBytes);
  let length = 0;
  let ended = false;
  try {
    while (length < maxBytes) {
      const { done, value } = await reader.read();
      if (done) {
        ended = true;
        break;
      }
      const take = Math.min(value.byteLength, maxBytes - length);
      buffer.set(value.subarray(0, take), length);
      length += take;
    }
  } finally {
    if (!ended) await reader.cancel().catch(() => {});
  }
  return { size: size ?? (ended ? length : null), bytes: buffer.slice(0, length) };
}

/** One buffer that a body's pieces fill in order, growing when more arrives than it holds. */
export class ByteAssembly {
  private buffer: Uint8Array;
  length = 0;

  constructor(capacity: number) {
    this.buffer = new Uint8Array(capacity);
  }

  reserve(capacity: number) {
    if (capacity <= this.buffer.byteLength) return;
    const grown = new Uint8Array(capacity);
    grown.set(this.buffer.subarray(0, this.length));
    this.buffer = grown;
  }

  append(bytes: Uint8Array) {
    if (this.length + bytes.byteLength > this.buffer.byteLength) {
      this.reserve(Math.max(this.buffer.byteLength * 2, this.length + bytes.byteLength));
    }
    this.buffer.set(bytes, this.length);
    this.length += bytes.byteLength;
  }

  bytes(): Uint8Array {
    return this.length === this.buffer.byteLength ? this.buffer : this.buffer.slice(0, this.length);
  }
}

/**
 * Appends a body to `into` as it streams; answers how many bytes it had. `onChunk` is told
 * of every piece that arrives.
 */
export async function appendBody(response: Response, into: ByteAssembly, onChunk?: () => void): Promise<number> {
  const start = into.length;
  const reader = response.body?.getReader();
  if (!reader) {
    into.append(new Uint8Array(await response.arrayBuffer()));
    return into.length - start;
  }
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return into.length - start;
    onChunk?.();
    into.append(value);
  }
}

/**
 * Reads a whole body. Large answers (recordings run to hundreds of megabytes) are
 * streamed into one buffer sized from Content-Length, which is much faster in the
 * webview than arrayBuffer(). `onChunk` is told of every piece that arrives.
 */
export async function readAllBytes(response: Response, onChunk?: () => void): Promise<Uint8Array> {
  const declared = Number(response.headers.get('Content-Length') ?? '');
  const into = new ByteAssembly(Number.isSafeInteger(declared) && declared > 0 ? declared : 1 << 16);
  await appendBody(response, into, onChunk);
  return into.bytes();
}
