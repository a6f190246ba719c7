import { invoke, invokeNow, commandSeam } from './commands';
import { fsSeam, dialogSeam, zipSeam, fs, dialogs, zip } from './shell';
import { BridgeError, readAllBytes, readHead } from './transport';

type Call = { url: string; init: RequestInit };

function nativeSide(answer: (call: Call) => Response) {
  const calls: Call[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const call = { url, init };
      calls.push(call);
      return answer(call);
    }),
  );
  return calls;
}

const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

beforeEach(() => {
  commandSeam.restore();
  fsSeam.restore();
  dialogSeam.restore();
  zipSeam.restore();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

/** A synchronous XMLHttpRequest whose answer (or failure) is known before it is sent. */
function nativeSideNow(answer: { status: number; body: string } | Error) {
  const requests: Array<{ method: string; url: string; async: boolean; headers: Record<string, string>; body: unknown }> =
    [];
  class SyncXhr {
    status = 0;
    responseText = '';
    private request = { method: '', url: '', async: true, headers: {} as Record<string, string>, body: null as unknown };
    open(method: string, url: string, async = true) {
      this.request = { method, url, async, headers: {}, body: null };
    }
    setRequestHeader(name: string, value: string) {
      this.request.headers[name] = value;
    }
    send(body: unknown) {
      requests.push({ ...this.request, body });
      if (answer instanceof Error) throw answer;
      this.status = answer.status;
      this.responseText = answer.body;
    }
  }
  vi.stubGlobal('XMLHttpRequest', SyncXhr);
  return requests;
}

describe('a command answered at once', () => {
  test('posts its arguments as JSON, waits for the answer and returns it', () => {
    const requests = nativeSideNow({ status: 200, body: JSON.stringify('key-1') });
    expect(invokeNow('get_api_key')).toBe('key-1');
    expect(requests).toEqual([
      {
        method: 'POST',
        url: '/__ipc/invoke/get_api_key',
        async: false,
        headers: { 'Content-Type': 'application/json' },
        body: '{}',
      },
    ]);
  });

  test.each([
    [{ status: 422, body: JSON.stringify('keyring locked') }, 'keyring locked', 422],
    [{ status: 500, body: '<html>oops</html>' }, 'invoke/get_api_key failed with status 500', 500],
    [new Error('NetworkError'), 'invoke/get_api_key failed: Error: NetworkError', 0],
  ])('a failure throws a BridgeError with the native text (%#)', (answer, message, status) => {
    nativeSideNow(answer);
    let failure: unknown;
    try {
      invokeNow('get_api_key');
    } catch (error) {
      failure = error;
    }
    expect(failure).toBeInstanceOf(BridgeError);
    expect(failure).toMatchObject({ message, status });
  });
});

describe('commands over the bridge', () => {
  test('a command posts its arguments as JSON to its route', async () => {
    const calls = nativeSide(() => json('/home/ana/Vantiro/recordings/x.mp4'));
    await expect(invoke('start_recording_capture', { filename: 'x.mp4' })).resolves.toBe(
      '/home/ana/Vantiro/recordings/x.mp4',
    );
    expect(calls[0]!.url).toBe('/__ipc/invoke/start_recording_capture');
    expect(calls[0]!.init.method).toBe('POST');
    expect(JSON.parse(calls[0]!.init.body as string)).toEqual({ filename: 'x.mp4' });
  });

  test('a command without arguments sends an empty object', async () => {
    const calls = nativeSide(() => json(null));
    await expect(invoke('get_api_key')).resolves.toBeNull();
    expect(calls[0]!.init.body).toBe('{}');
  });

  test.each([
    [json('recording already in progress', 422), 'recording already in progress', 422],
    [json('command not found: nope', 404), 'command not found: nope', 404],
    [new Response('<html>oops</html>', { status: 500 }), 'invoke/stop_recording_capture failed with status 500', 500],
  ])('a failure rejects with the native text (%#)', async (response, message, status) => {
    nativeSide(() => response);
    const failure = invoke('stop_recording_capture').catch((e: unknown) => e);
    await expect(failure).resolves.toBeInstanceOf(BridgeError);
    await expect(failure).resolves.toMatchObject({ message, status });
  });
});

describe('shell facilities over the bridge', () => {
  test('file service routes and bodies', async () => {
    const calls = nativeSide((call) => (call.url.endsWith('/fs/read_bytes') ? new Response(new Uint8Array([1, 2, 3])) : json(null)));
    await expect(fs.readBytes('Vantiro/a b.mp4')).resolves.toEqual(new Uint8Array([1, 2, 3]));
    await fs.writeBytes('Vantiro/a b#1.png', new Uint8Array([9]));
    await fs.remove('Vantiro/x');
    expect(calls.map((c) => c.url)).toEqual([
      '/__ipc/fs/read_bytes',
      '/__ipc/fs/write_bytes?path=Vantiro%2Fa%20b%231.png',
      '/__ipc/fs/remove',
    ]);
    expect(calls[1]!.init.body).toEqual(new Uint8Array([9]));
    expect(JSON.parse(calls[2]!.init.body as string)).toEqual({ path: 'Vantiro/x', recursive: false });
  });

  test('a path outside the allowed folders is refused with the native text', async () => {
    nativeSide(() => json('path outside the allowed folders: /etc/passwd', 403));
    await expect(fs.readText('/etc/passwd')).rejects.toThrow('path outside the allowed folders: /etc/passwd');
  });

  test('dialogs send the default name under its wire key', async () => {
    const calls = nativeSide(() => json('/home/ana/deck.pptx'));
    await dialogs.save({ defaultName: 'deck.pptx', filters: [{ name: 'PowerPoint', extensions: ['pptx'] }] });
    expect(calls[0]!.url).toBe('/__ipc/dialog/save');
    expect(JSON.parse(calls[0]!.init.body as string)).toEqual({
      default_name: 'deck.pptx',
      filters: [{ name: 'PowerPoint', extensions: ['pptx'] }],
    });
  });

  test('the ZIP reader opens archives by bytes or by path', async () => {
    const calls = nativeSide(() => json({ handle: 3, entries: ['ppt/slides/slide1.xml'] }));
    await expect(zip.open(new Uint8Array([80, 75]))).resolves.toEqual({ handle: 3, entries: ['ppt/slides/slide1.xml'] });
    await zip.open({ path: 'Vantiro/meetings/m 1/slides.pptx' });
    expect(calls[0]!.url).toBe('/__ipc/zip/open');
    expect(calls[1]!.url).toBe('/__ipc/zip/open?path=Vantiro%2Fmeetings%2Fm%201%2Fslides.pptx');
  });
});

describe('readAllBytes', () => {
  test.each([
    ['with a Content-Length', { 'Content-Length': '300000' }],
    ['without a Content-Length', {}],
    ['with a Content-Length that is too small', { 'Content-Length': '10' }],
  ])('reads a streamed body %s', async (_name, headers) => {
    const data = new Uint8Array(300000).map((_, i) => i % 251);
    const chunks = [data.subarray(0, 70000), data.subarray(70000, 200000), data.subarray(200000)];
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(chunk);
        controller.close();
      },
    });
    const response = new Response(stream, { headers });
    const read = await readAllBytes(response);
    expect(read.byteLength).toBe(data.byteLength);
    expect(Buffer.from(read).equals(Buffer.from(data))).toBe(true);
  });
});

describe('readHead', () => {
  function streamed(data: Uint8Array, chunkSize: number, headers: Record<string, string>) {
    let pulled = 0;
    let cancelled = false;
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (pulled >= data.byteLength) return controller.close();
        controller.enqueue(data.subarray(pulled, pulled + chunkSize));
        pulled += chunkSize;
      },
      cancel() {
        cancelled = true;
      },
    });
    return { response: new Response(stream, { headers }), pulled: () => pulled, cancelled: () => cancelled };
  }
  const data = new Uint8Array(1_000_000).map((_, i) => i % 241);

  test('reads only the start of a long body, stops the rest and gives the declared size', async () => {
    const body = streamed(data, 4096, { 'Content-Length': String(data.byteLength) });
    const head = await readHead(body.response, 10_000);
    expect(head.size).toBe(1_000_000);
    expect(Buffer.from(head.bytes).equals(Buffer.from(data.subarray(0, 10_000)))).toBe(true);
    expect(body.cancelled()).toBe(true);
    expect(body.pulled()).toBeLessThan(100_000);
  });

  test.each([
    ['with a Content-Length', { 'Content-Length': '5000' }, 5000],
    ['without a Content-Length', {}, 5000],
  ])('a body shorter than the limit is read whole %s', async (_name, headers, size) => {
    const short = data.subarray(0, 5000);
    const head = await readHead(streamed(short, 1000, headers).response, 10_000);
    expect(head).toEqual({ size, bytes: short });
  });

  test('without a Content-Length the size of a long body is unknown', async () => {
    expect((await readHead(streamed(data, 4096, {}).response, 10_000)).size).toBeNull();
  });
});
