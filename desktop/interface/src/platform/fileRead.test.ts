import { FILE_PIECE_BYTES, readFileInPieces } from './fileRead';
import { fs, fsSeam } from './shell';
import { BridgeError } from './transport';

type Range = { path: string; offset?: number; length?: number };

/** What the fake shell holds when the call with this index arrives. */
interface FileState {
  bytes: Uint8Array;
  /** X-File-Version; null: none sent. */
  version: string | null;
  /** Whether X-File-Size is sent. */
  sizeHeader?: boolean;
  /** A shell without ranges: every answer is the whole file. */
  ignoresRange?: boolean;
}

/** Stands in for the shell's fs/read_bytes, answering each body in small chunks. */
function shell(stateAt: (call: number) => FileState) {
  const ranges: Range[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      expect(url).toBe('/__ipc/fs/read_bytes');
      const range = JSON.parse(init.body as string) as Range;
      const state = stateAt(ranges.length);
      ranges.push(range);
      const size = state.bytes.byteLength;
      const start = state.ignoresRange ? 0 : Math.min(range.offset ?? 0, size);
      const end = state.ignoresRange ? size : Math.min(start + (range.length ?? size), size);
      const body = state.bytes.slice(start, end);
      const headers: Record<string, string> = { 'Content-Length': String(body.byteLength) };
      if (state.sizeHeader ?? true) headers['X-File-Size'] = String(size);
      if (state.version !== null) headers['X-File-Version'] = state.version;
      let sent = 0;
      const stream = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (sent >= body.byteLength) return controller.close();
          controller.enqueue(body.slice(sent, sent + 300));
          sent += 300;
        },
      });
      return new Response(stream, { headers });
    }),
  );
  return {
    offsets: () => ranges.map((r) => r.offset),
    ranges,
  };
}

const content = (size: number, seed: number) => new Uint8Array(size).map((_, i) => (i * seed + (i >> 8)) % 251);
const same = (a: Uint8Array, b: Uint8Array) => a.byteLength === b.byteLength && Buffer.from(a).equals(Buffer.from(b));

beforeEach(() => {
  fsSeam.restore();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('reading a file in pieces', () => {
  test.each([
    ['several pieces and a short last one', 2500, [0, 1000, 2000]],
    ['a multiple of the piece, with no extra piece asked', 3000, [0, 1000, 2000]],
    ['one short piece', 999, [0]],
    ['an empty file', 0, [0]],
  ])('assembles %s', async (_name, size, offsets) => {
    const bytes = content(size, 7);
    const native = shell(() => ({ bytes, version: 'v1' }));
    const read = await readFileInPieces('Vantiro/rec.mp4', 1000);
    expect(same(read, bytes)).toBe(true);
    expect(native.offsets()).toEqual(offsets);
    expect(native.ranges.every((r) => r.path === 'Vantiro/rec.mp4' && r.length === 1000)).toBe(true);
  });

  test.each([
    ['announced in X-File-Size', true],
    ['not announced', false],
  ])('grows the buffer when the file grew, its size %s', async (_name, sizeHeader) => {
    const grown = content(3200, 11);
    const native = shell((call) => ({ bytes: call === 0 ? grown.slice(0, 1500) : grown, version: null, sizeHeader }));
    const read = await readFileInPieces('Vantiro/rec.mp4', 1000);
    expect(same(read, grown)).toBe(true);
    expect(native.offsets()).toEqual([0, 1000, 2000, 3000]);
  });

  test('starts again from the start when the file was replaced during the read', async () => {
    const before = content(2500, 7);
    const after = content(2200, 13);
    const native = shell((call) => (call < 2 ? { bytes: before, version: 'v1' } : { bytes: after, version: 'v2' }));
    const read = await readFileInPieces('Vantiro/rec.mp4', 1000);
    expect(same(read, after)).toBe(true);
    expect(native.offsets()).toEqual([0, 1000, 2000, 0, 1000, 2000]);
  });

  test('gives up after three reads of a file that keeps changing', async () => {
    const native = shell((call) => ({ bytes: content(2500, call + 3), version: `v${call}` }));
    const failure = readFileInPieces('Vantiro/rec.mp4', 1000).catch((e: unknown) => e);
    await expect(failure).resolves.toBeInstanceOf(BridgeError);
    await expect(failure).resolves.toMatchObject({ message: 'the file changed while it was read: Vantiro/rec.mp4' });
    expect(native.offsets()).toEqual([0, 1000, 0, 1000, 0, 1000]);
  });

  test.each([
    ['without size and version', { sizeHeader: false, version: null }, [0, 1000, 2000]],
    ['from a shell that sends the whole file', { sizeHeader: false, version: null, ignoresRange: true }, [0]],
  ])('reads a file %s', async (_name, state, offsets) => {
    const bytes = content(2500, 5);
    const native = shell(() => ({ bytes, ...state }));
    const read = await readFileInPieces('Vantiro/rec.mp4', 1000);
    expect(same(read, bytes)).toBe(true);
    expect(native.offsets()).toEqual(offsets);
  });

  test('a refusal of the shell rejects with its text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify('No such file or directory'), { status: 422 })),
    );
    await expect(readFileInPieces('Vantiro/none.mp4', 1000)).rejects.toMatchObject({
      message: 'No such file or directory',
      status: 422,
    });
  });

  test('the file service reads in pieces of 4 MiB', async () => {
    const bytes = content(5000, 3);
    const native = shell(() => ({ bytes, version: 'v1' }));
    expect(FILE_PIECE_BYTES).toBe(4 * 1024 * 1024);
    expect(same(await fs.readBytes('Vantiro/deck/slide1.png'), bytes)).toBe(true);
    expect(native.ranges).toEqual([{ path: 'Vantiro/deck/slide1.png', offset: 0, length: FILE_PIECE_BYTES }]);
  });
});

describe("reading a file's head", () => {
  test.each([
    ['the start', 16],
    ['nothing but the size', 0],
  ])('asks for %s as a range and takes the size from X-File-Size', async (_name, maxBytes) => {
    const bytes = content(5000, 7);
    const native = shell(() => ({ bytes, version: 'v1' }));
    const head = await fs.readHead('Vantiro/recordings/a.mp4', maxBytes);
    expect(native.ranges).toEqual([{ path: 'Vantiro/recordings/a.mp4', offset: 0, length: maxBytes }]);
    expect(head.size).toBe(5000);
    expect(same(head.bytes, bytes.slice(0, maxBytes))).toBe(true);
  });

  test('from a shell that sends the whole file, the size is its length', async () => {
    const bytes = content(5000, 7);
    shell(() => ({ bytes, version: null, sizeHeader: false, ignoresRange: true }));
    const head = await fs.readHead('Vantiro/recordings/a.mp4', 16);
    expect(head.size).toBe(5000);
    expect(same(head.bytes, bytes.slice(0, 16))).toBe(true);
  });
});
