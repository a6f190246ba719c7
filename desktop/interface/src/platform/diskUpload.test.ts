import { watch } from '../test/settle';
import { NO_ANSWER_TEXT, PROCESSING_LIMIT_MS, STALLED_TEXT, STALL_LIMIT_MS } from './http';
import { RecordReader, type DiskForm } from './diskUpload';
import { createHttpService } from './service';
import { BridgeError } from './transport';

const encoder = new TextEncoder();

/** One record as the shell writes it: kind, 4-byte big-endian length, payload. */
function rec(kind: string, payload: string | Uint8Array = ''): Uint8Array {
  const bytes = typeof payload === 'string' ? encoder.encode(payload) : payload;
  const out = new Uint8Array(5 + bytes.byteLength);
  out[0] = kind.charCodeAt(0);
  new DataView(out.buffer).setUint32(1, bytes.byteLength);
  out.set(bytes, 5);
  return out;
}

const join = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.byteLength;
  }
  return out;
};

/** The shell's side: a records stream the test feeds, and what the page asked for. */
function shell(status = 200, refusal?: string) {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  let cancelled = false;
  const stream = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
    cancel() {
      cancelled = true;
    },
  });
  const calls: Array<{ url: string; body: unknown }> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, body: JSON.parse(init.body as string) });
      if (refusal !== undefined) return new Response(JSON.stringify(refusal), { status });
      return new Response(stream, { status: 200 });
    }),
  );
  return {
    calls,
    send: (...records: Uint8Array[]) => controller.enqueue(join(...records)),
    end: () => controller.close(),
    get cancelled() {
      return cancelled;
    },
  };
}

const client = createHttpService(() => 'http://127.0.0.1:8787');
const form: DiskForm = {
  path: 'Vantiro/recordings/rec.mp4',
  name: 'rec.mp4',
  type: 'video/mp4',
  fields: [
    ['style', 'professional'],
    ['max_slides', '10'],
  ],
};

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('records', () => {
  const stream = join(
    rec('p', '{"sent":1024,"total":2048}'),
    rec('s'),
    rec('h', '{"status":200,"length":6}'),
    rec('b', new Uint8Array([1, 2, 3])),
    rec('b', new Uint8Array([4, 5, 6])),
    rec('e'),
  );

  test.each([1, 2, 5, 7, 13, stream.byteLength])('are cut out of pieces of %i bytes', (size) => {
    const reader = new RecordReader();
    const kinds: string[] = [];
    const payloads: number[] = [];
    for (let at = 0; at < stream.byteLength; at += size) {
      for (const r of reader.push(stream.subarray(at, at + size))) {
        kinds.push(String.fromCharCode(r.kind));
        payloads.push(r.payload.byteLength);
      }
    }
    expect(kinds).toEqual(['p', 's', 'h', 'b', 'b', 'e']);
    expect(payloads).toEqual([26, 0, 25, 3, 3, 0]);
    expect(reader.empty).toBe(true);
  });
});

describe('a deck from a file on disk', () => {
  test('asks the shell to send the file and the fields to the service, with the key, and reads its answer', async () => {
    const native = shell();
    const answering = client.videoToPptxFromDisk('k1', form);
    await vi.waitFor(() => expect(native.calls).toHaveLength(1));
    expect(native.calls[0]).toEqual({
      url: '/__ipc/service/upload',
      body: {
        url: 'http://127.0.0.1:8787/ai/video-to-pptx',
        path: 'Vantiro/recordings/rec.mp4',
        file_name: 'rec.mp4',
        file_type: 'video/mp4',
        fields: [
          ['style', 'professional'],
          ['max_slides', '10'],
        ],
        api_key: 'k1',
      },
    });
    native.send(rec('p', '{"sent":10,"total":20}'), rec('p', '{"sent":20,"total":20}'), rec('s'), rec('k'));
    native.send(rec('h', '{"status":502,"length":null}'), rec('b', '{"error":'));
    const answer = await answering;
    expect(answer).toMatchObject({ ok: false, status: 502 });
    native.send(rec('b', '"upstream"}'), rec('e'));
    native.end();
    await expect(answer.json()).resolves.toEqual({ error: 'upstream' });
  });

  test('a refusal of the shell fails with its text', async () => {
    shell(403, 'path outside the allowed folders: /etc/passwd');
    const failure = client.videoToPptxFromDisk('k1', { ...form, path: '/etc/passwd' }).catch((e: unknown) => e);
    await expect(failure).resolves.toBeInstanceOf(BridgeError);
    await expect(failure).resolves.toMatchObject({ message: 'path outside the allowed folders: /etc/passwd', status: 403 });
  });

  test.each<[string, (native: ReturnType<typeof shell>) => void]>([
    ['the transfer failed', (n) => n.send(rec('p', '{"sent":1,"total":9}'), rec('f', '"Couldn\'t connect to server"'))],
    ['the records end before the answer', (n) => (n.send(rec('p', '{"sent":1,"total":9}')), n.end())],
    ['the records end inside a record', (n) => (n.send(rec('h', '{"status":200,"length":1}').subarray(0, 7)), n.end())],
  ])('a broken upload fails as a broken connection does: %s', async (_name, step) => {
    const native = shell();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const outcome = client.videoToPptxFromDisk('k1', form).catch((e: unknown) => e);
    await vi.waitFor(() => expect(native.calls).toHaveLength(1));
    step(native);
    const error = await outcome;
    expect(error).toBeInstanceOf(TypeError);
    expect(error).toMatchObject({ message: 'Load failed' });
  });

  test('an answer cut off after it began fails its bytes', async () => {
    const native = shell();
    const answering = client.videoToPptxFromDisk('k1', form);
    await vi.waitFor(() => expect(native.calls).toHaveLength(1));
    native.send(rec('s'), rec('h', '{"status":200,"length":10}'), rec('b', 'PK'));
    const answer = await answering;
    native.end();
    await expect(answer.bytes()).rejects.toMatchObject({ message: 'Load failed' });
  });
});

describe('time limits of an upload from disk', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  const started = async () => {
    const native = shell();
    const outcome = watch(client.videoToPptxFromDisk('k1', form));
    await vi.advanceTimersByTimeAsync(0);
    expect(native.calls).toHaveLength(1);
    return { native, outcome };
  };

  test('a slow upload that keeps moving, a long wait for the service and a slow answer are not cut', async () => {
    const { native, outcome } = await started();
    for (let i = 1; i <= 40; i += 1) {
      await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
      native.send(rec('p', `{"sent":${i},"total":40}`));
    }
    native.send(rec('s'));
    await vi.advanceTimersByTimeAsync(PROCESSING_LIMIT_MS - 1000);
    native.send(rec('h', '{"status":200,"length":2}'));
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome.value).toMatchObject({ ok: true, status: 200 });
    const body = watch(outcome.value!.bytes());
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
    native.send(rec('b', 'P'));
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
    native.send(rec('b', 'K'), rec('e'));
    await vi.advanceTimersByTimeAsync(0);
    expect(body.value).toEqual(new Uint8Array([80, 75]));
    expect(native.cancelled).toBe(false);
  });

  test.each<[string, Uint8Array[], number, string]>([
    // The shell's pauses ('k') and progress that repeats the same count are no movement.
    ['an upload that stops moving', [rec('p', '{"sent":5,"total":9}'), rec('k'), rec('p', '{"sent":5,"total":9}')], STALL_LIMIT_MS, STALLED_TEXT],
    ['a service that never answers the upload', [rec('p', '{"sent":9,"total":9}'), rec('s'), rec('k')], PROCESSING_LIMIT_MS, NO_ANSWER_TEXT],
  ])('%s is abandoned and the shell told so', async (_name, records, limit, text) => {
    const { native, outcome } = await started();
    native.send(...records);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(outcome.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome.error).toMatchObject({ name: 'ServiceTimeoutError', message: text });
    expect(native.cancelled).toBe(true);
  });

  // The shell's end record closes an answer; without one there is nothing to settle, and
  // no time limit is left to end the wait.
  test.each<[string, Uint8Array[]]>([
    ['as its first record', [rec('e')]],
    ['after the whole request went out', [rec('p', '{"sent":9,"total":9}'), rec('s'), rec('e')]],
  ])('an end without an answer %s fails the upload at once, as a broken connection', async (_name, records) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { native, outcome } = await started();
    native.send(...records);
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome.error).toBeInstanceOf(TypeError);
    expect(outcome.error).toMatchObject({ message: 'Load failed' });
    expect(error).toHaveBeenCalledWith('Upload failed:', 'the records ended without an answer');
    expect(native.cancelled).toBe(true);
  });

  test('an answer whose body stalls fails its bytes and is dropped', async () => {
    const { native, outcome } = await started();
    native.send(rec('s'), rec('h', '{"status":200,"length":null}'), rec('b', 'P'));
    await vi.advanceTimersByTimeAsync(0);
    const body = watch(outcome.value!.bytes());
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS);
    expect(body.error).toMatchObject({ message: STALLED_TEXT });
    expect(native.cancelled).toBe(true);
  });
});
