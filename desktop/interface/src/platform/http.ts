// Requests to the deck service with time limits, so that a service that never answers
// cannot hold a screen for ever. A JSON exchange must finish within a short limit as a
// whole; an upload or a download may take as long as it keeps moving and fails once it
// has made no progress for a while. Uploads go through XMLHttpRequest because fetch
// tells nothing about the progress of a request body.
import { readAllBytes } from './transport';

/** The whole of a JSON exchange: the request, the answer and its body. */
export const JSON_LIMIT_MS = 30_000;
/** An upload or download that moves no byte for this long has stalled. */
export const STALL_LIMIT_MS = 60_000;
/** How long the service may work on an uploaded file before its answer begins. */
export const PROCESSING_LIMIT_MS = 20 * 60_000;

export const NO_ANSWER_TEXT = 'The service did not answer in time';
export const STALLED_TEXT = 'The connection to the service stalled';

/** A request to the service that ran out of time; the request has been abandoned. */
export class ServiceTimeoutError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ServiceTimeoutError';
  }
}

/** An answer whose body has been read as text. */
export interface TextAnswer {
  ok: boolean;
  status: number;
  text: string;
}

/** An answer whose body is still arriving (its bytes settle when it is complete). */
export interface ByteAnswer {
  ok: boolean;
  status: number;
  bytes: Promise<Uint8Array>;
}

export interface RequestSpec {
  method: string;
  headers: Record<string, string>;
  body?: BodyInit;
}

/**
 * One timer that is set again at each sign of progress, each time with the limit and
 * the text of the stage the request is in; when it runs out, `expire` gets the error.
 */
export class Watchdog {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly expire: (error: ServiceTimeoutError) => void) {}

  arm(limitMs: number, text: string): void {
    this.disarm();
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.expire(new ServiceTimeoutError(text));
    }, limitMs);
  }

  disarm(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}

/**
 * The body of an answer whose status comes first: settled or failed once it is whole. A
 * failure of a body nobody reads is not reported as unhandled.
 */
export function pendingBody(): {
  bytes: Promise<Uint8Array>;
  settle: (bytes: Uint8Array) => void;
  fail: (error: Error) => void;
} {
  let settle!: (bytes: Uint8Array) => void;
  let fail!: (error: Error) => void;
  const bytes = new Promise<Uint8Array>((res, rej) => {
    settle = res;
    fail = rej;
  });
  bytes.catch(() => {});
  return { bytes, settle, fail };
}

/**
 * The end of an upload whose answer's status comes before its body, which comes once:
 * either its body is whole, or it fails. A failure fails the request before the answer
 * began and the answer's body after it. Either end stops the watchdog.
 */
export class UploadEnd {
  private ended = false;

  constructor(
    private readonly parts: {
      reject: (error: Error) => void;
      failBody: (error: Error) => void;
      stopWatchdog: () => void;
    },
  ) {}

  get done(): boolean {
    return this.ended;
  }

  /** Ends the upload when it has not ended yet; says whether it did. */
  finish(): boolean {
    if (this.ended) return false;
    this.ended = true;
    this.parts.stopWatchdog();
    return true;
  }

  /** Fails the upload when it has not ended yet; says whether it did. */
  fail(error: Error): boolean {
    if (!this.finish()) return false;
    // Only one of these takes effect: before the answer began the request fails,
    // after it its body does.
    this.parts.reject(error);
    this.parts.failBody(error);
    return true;
  }
}

/**
 * A fetch whose steps can be raced against its watchdog: on expiry every pending step
 * fails with the time-out and the request is aborted.
 */
function watchedFetch(url: string, spec: RequestSpec) {
  const controller = new AbortController();
  let fail!: (error: Error) => void;
  const expired = new Promise<never>((_resolve, reject) => {
    fail = reject;
  });
  expired.catch(() => {});
  const watchdog = new Watchdog((error) => {
    fail(error);
    controller.abort();
  });
  const race = <T>(step: Promise<T>): Promise<T> => Promise.race([step, expired]);
  const start = () =>
    race(
      fetch(url, {
        method: spec.method,
        headers: spec.headers,
        ...(spec.body !== undefined ? { body: spec.body } : {}),
        signal: controller.signal,
      }),
    );
  return { watchdog, race, start };
}

/** A JSON exchange: the answer and its whole body within JSON_LIMIT_MS. */
export async function requestText(url: string, spec: RequestSpec): Promise<TextAnswer> {
  const { watchdog, race, start } = watchedFetch(url, spec);
  watchdog.arm(JSON_LIMIT_MS, NO_ANSWER_TEXT);
  try {
    const response = await start();
    const text = await race(response.text());
    return { ok: response.ok, status: response.status, text };
  } finally {
    watchdog.disarm();
  }
}

/**
 * A download: the answer must begin within JSON_LIMIT_MS (the service only sends what
 * it has); its body then may take as long as it keeps arriving.
 */
export async function requestDownload(url: string, spec: RequestSpec): Promise<ByteAnswer> {
  const { watchdog, race, start } = watchedFetch(url, spec);
  watchdog.arm(JSON_LIMIT_MS, NO_ANSWER_TEXT);
  let response: Response;
  try {
    response = await start();
  } catch (error) {
    watchdog.disarm();
    throw error;
  }
  const moved = () => watchdog.arm(STALL_LIMIT_MS, STALLED_TEXT);
  moved();
  const bytes = race(readAllBytes(response, moved)).finally(() => watchdog.disarm());
  // The caller may never read a failure's body; its end must not count as unhandled.
  bytes.catch(() => {});
  return { ok: response.ok, status: response.status, bytes };
}

const HEADERS_RECEIVED = 2;

/**
 * An upload of a form: the request body may take as long as it keeps moving, then the
 * service may work on it for up to `processingLimitMs` before its answer begins, and
 * the answer's body again may take as long as it keeps arriving.
 */
export function requestUpload(
  url: string,
  headers: Record<string, string>,
  form: FormData,
  processingLimitMs = PROCESSING_LIMIT_MS,
): Promise<ByteAnswer> {
  return new Promise<ByteAnswer>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const { bytes, settle: settleBody, fail: failBody } = pendingBody();
    const end = new UploadEnd({ reject, failBody, stopWatchdog: () => watchdog.disarm() });
    const answer = () => resolve({ ok: xhr.status >= 200 && xhr.status < 300, status: xhr.status, bytes });
    const watchdog = new Watchdog((error) => {
      end.fail(error);
      xhr.abort();
    });
    const moved = () => watchdog.arm(STALL_LIMIT_MS, STALLED_TEXT);

    xhr.upload.addEventListener('progress', moved);
    xhr.upload.addEventListener('load', () => watchdog.arm(processingLimitMs, NO_ANSWER_TEXT));
    xhr.addEventListener('readystatechange', () => {
      if (xhr.readyState !== HEADERS_RECEIVED) return;
      moved();
      answer();
    });
    xhr.addEventListener('progress', moved);
    xhr.addEventListener('load', () => {
      if (!end.finish()) return;
      answer();
      settleBody(xhr.response ? new Uint8Array(xhr.response as ArrayBuffer) : new Uint8Array(0));
    });
    // A network failure carries no text of its own; this is what the webview's fetch
    // says in the same case.
    xhr.addEventListener('loadend', () => end.fail(new TypeError('Load failed')));

    xhr.open('POST', url);
    xhr.responseType = 'arraybuffer';
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    moved();
    xhr.send(form);
  });
}
