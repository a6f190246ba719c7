// A form whose file is on disk, sent to the deck service by the desktop shell so that the
// page never holds the file (a recording runs to hundreds of megabytes). The shell streams
// the file from disk and answers with records as the upload goes (desktop/shell/
// upload_records.hpp): progress, the end of the request, the service's status, the
// answer's bytes. The time limits and their texts are those of every other upload
// (http.ts); the upload is abandoned by dropping the records, which stops the shell's
// transfer.
import {
  NO_ANSWER_TEXT,
  PROCESSING_LIMIT_MS,
  STALLED_TEXT,
  STALL_LIMIT_MS,
  UploadEnd,
  Watchdog,
  pendingBody,
  type ByteAnswer,
} from './http';
import { postForStream } from './transport';

/** A multipart form for the service whose "file" part is a file on disk, sent first. */
export interface DiskForm {
  /** The file, as the file service takes paths (home-relative or absolute). */
  path: string;
  /** The file part's name and Content-Type ("" sends application/octet-stream). */
  name: string;
  type: string;
  /** The other fields, in order, after the file. */
  fields: Array<[string, string]>;
}

const KIND_SENDING = 0x70; // 'p'
const KIND_SENT = 0x73; // 's'
const KIND_ANSWER = 0x68; // 'h'
const KIND_BYTES = 0x62; // 'b'
const KIND_END = 0x65; // 'e'
const KIND_FAILED = 0x66; // 'f'
const HEAD = 5;

interface UploadRecord {
  kind: number;
  payload: Uint8Array;
}

/** Cuts the stream's pieces into records, whatever the pieces' sizes. */
export class RecordReader {
  private pending = new Uint8Array(0);

  /** The records completed by `piece`. */
  push(piece: Uint8Array): UploadRecord[] {
    const joined = new Uint8Array(this.pending.byteLength + piece.byteLength);
    joined.set(this.pending);
    joined.set(piece, this.pending.byteLength);
    const records: UploadRecord[] = [];
    let at = 0;
    while (joined.byteLength - at >= HEAD) {
      const view = new DataView(joined.buffer, joined.byteOffset + at, HEAD);
      const length = view.getUint32(1);
      if (joined.byteLength - at - HEAD < length) break;
      records.push({ kind: view.getUint8(0), payload: joined.subarray(at + HEAD, at + HEAD + length) });
      at += HEAD + length;
    }
    this.pending = joined.slice(at);
    return records;
  }

  /** True when nothing is left over from a record cut short. */
  get empty(): boolean {
    return this.pending.byteLength === 0;
  }
}

/** The answer's body, growing as its pieces arrive. */
class BodyBuffer {
  private buffer: Uint8Array;
  private length = 0;

  constructor(expected: number | null) {
    this.buffer = new Uint8Array(expected !== null && expected > 0 ? expected : 1 << 16);
  }

  append(piece: Uint8Array): void {
    if (this.length + piece.byteLength > this.buffer.byteLength) {
      const grown = new Uint8Array(Math.max(this.buffer.byteLength * 2, this.length + piece.byteLength));
      grown.set(this.buffer.subarray(0, this.length));
      this.buffer = grown;
    }
    this.buffer.set(piece, this.length);
    this.length += piece.byteLength;
  }

  bytes(): Uint8Array {
    return this.length === this.buffer.byteLength ? this.buffer : this.buffer.slice(0, this.length);
  }
}

const decoder = new TextDecoder();
const jsonOf = (payload: Uint8Array): unknown => JSON.parse(decoder.decode(payload));

/**
 * Sends `form` to `url` (which must be the deck service's: the shell refuses any other)
 * with the API key. As requestUpload: the request may take as long as it keeps moving, the
 * service may then work for up to `processingLimitMs` before its answer begins, and the
 * answer's body again as long as it keeps arriving.
 */
export function requestDiskUpload(
  url: string,
  apiKey: string,
  form: DiskForm,
  processingLimitMs = PROCESSING_LIMIT_MS,
): Promise<ByteAnswer> {
  return new Promise<ByteAnswer>((resolve, reject) => {
    const { bytes, settle: settleBody, fail: failBody } = pendingBody();
    let reader: ReadableStreamDefaultReader<Uint8Array> | undefined;
    const end = new UploadEnd({ reject, failBody, stopWatchdog: () => watchdog.disarm() });
    const fail = (error: Error) => {
      // Dropping the records ends the shell's transfer.
      if (end.fail(error)) reader?.cancel().catch(() => {});
    };
    const watchdog = new Watchdog(fail);
    const moved = () => watchdog.arm(STALL_LIMIT_MS, STALLED_TEXT);
    // What the webview's fetch says when a connection breaks; the shell's own text of the
    // failure goes to the log.
    const broken = () => new TypeError('Load failed');

    let sentSoFar = -1;
    let body: BodyBuffer | null = null;
    const take = (record: UploadRecord) => {
      switch (record.kind) {
        case KIND_SENDING: {
          const { sent } = jsonOf(record.payload) as { sent: number };
          if (sent > sentSoFar) moved();
          sentSoFar = Math.max(sentSoFar, sent);
          break;
        }
        case KIND_SENT:
          watchdog.arm(processingLimitMs, NO_ANSWER_TEXT);
          break;
        case KIND_ANSWER: {
          const { status, length } = jsonOf(record.payload) as { status: number; length: number | null };
          moved();
          body = new BodyBuffer(length);
          resolve({ ok: status >= 200 && status < 300, status, bytes });
          break;
        }
        case KIND_BYTES:
          moved();
          body?.append(record.payload);
          break;
        case KIND_END:
          // An end with no answer before it is a broken transfer. It must fail before the
          // upload counts as finished: once finished, a failure changes nothing, and the
          // time limit that would have ended the wait is already off.
          if (body === null) {
            console.error('Upload failed:', 'the records ended without an answer');
            fail(broken());
            break;
          }
          if (!end.finish()) return;
          settleBody(body.bytes());
          break;
        case KIND_FAILED:
          console.error('Upload failed:', jsonOf(record.payload));
          fail(broken());
          break;
        default:
          // A pause ('k'), or a record this page does not know: nothing moved.
          break;
      }
    };

    const run = async () => {
      moved();
      const response = await postForStream('service/upload', {
        json: { url, path: form.path, file_name: form.name, file_type: form.type, fields: form.fields, api_key: apiKey },
      });
      if (end.done) {
        await response.body?.cancel().catch(() => {});
        return;
      }
      reader = response.body?.getReader();
      if (!reader) throw broken();
      const records = new RecordReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (end.done) return;
        if (done) break;
        for (const record of records.push(value)) {
          take(record);
          if (end.done) return;
        }
      }
      // The records ended without their last one: the shell's side broke off.
      fail(broken());
    };
    run().catch((error: unknown) => fail(error instanceof Error ? error : broken()));
  });
}
