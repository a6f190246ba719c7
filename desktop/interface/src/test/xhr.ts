// A fake XMLHttpRequest for the service's uploads: each request is recorded and the
// test moves it on step by step, as a network would (upload progress, the end of the
// upload, the answer's headers, pieces of its body, its end, or a network failure).
import { vi } from 'vitest';

export class FakeXhr extends EventTarget {
  readonly upload = new EventTarget();
  method = '';
  url = '';
  readonly headers: Record<string, string> = {};
  body: unknown = null;
  responseType = '';
  readyState = 0;
  status = 0;
  response: unknown = null;
  aborted = false;

  constructor(private readonly log: FakeXhr[]) {
    super();
  }

  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
    this.readyState = 1;
  }

  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }

  send(body: unknown): void {
    this.body = body;
    this.log.push(this);
  }

  abort(): void {
    this.aborted = true;
    this.readyState = 4;
    this.status = 0;
    this.dispatchEvent(new Event('abort'));
    this.dispatchEvent(new Event('loadend'));
  }

  /** Some of the request body went out. */
  sent(): void {
    this.upload.dispatchEvent(new Event('progress'));
  }

  /** The whole request body went out; the service works on it now. */
  uploaded(): void {
    this.upload.dispatchEvent(new Event('progress'));
    this.upload.dispatchEvent(new Event('load'));
  }

  /** The answer's status line and headers arrived. */
  answer(status: number): void {
    this.status = status;
    this.readyState = 2;
    this.dispatchEvent(new Event('readystatechange'));
  }

  /** A piece of the answer's body arrived. */
  received(): void {
    this.readyState = 3;
    this.dispatchEvent(new Event('progress'));
  }

  /** The answer is complete. */
  finish(body: Uint8Array | string): void {
    const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
    this.response = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    this.readyState = 4;
    this.dispatchEvent(new Event('readystatechange'));
    this.dispatchEvent(new Event('load'));
    this.dispatchEvent(new Event('loadend'));
  }

  /** The connection broke. */
  fail(): void {
    this.readyState = 4;
    this.status = 0;
    this.dispatchEvent(new Event('error'));
    this.dispatchEvent(new Event('loadend'));
  }
}

/** Replaces XMLHttpRequest for this test; gives back the requests in the order sent. */
export function fakeXhr(): FakeXhr[] {
  const log: FakeXhr[] = [];
  vi.stubGlobal(
    'XMLHttpRequest',
    class extends FakeXhr {
      constructor() {
        super(log);
      }
    },
  );
  return log;
}
