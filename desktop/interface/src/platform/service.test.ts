import { watch } from '../test/settle';
import { fakeXhr } from '../test/xhr';
import { JSON_LIMIT_MS, NO_ANSWER_TEXT, PROCESSING_LIMIT_MS, STALLED_TEXT, STALL_LIMIT_MS, ServiceTimeoutError } from './http';
import { createHttpService, normalizeServiceUrl, serviceBaseUrl } from './service';

type Call = { url: string; init: RequestInit };

function server(answer: (call: Call) => Response = () => new Response('{}')) {
  const calls: Call[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return answer({ url, init });
    }),
  );
  return calls;
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.vantiro;
});

const client = createHttpService(() => 'http://127.0.0.1:8787');
const headers = (call: Call) => call.init.headers as Record<string, string>;

describe('requests', () => {
  test.each([
    ['login', () => client.login('a@b.c', 'pw'), 'POST', '/login', { email: 'a@b.c', password: 'pw' }, false],
    ['register', () => client.register('a@b.c', 'pw'), 'POST', '/register', { email: 'a@b.c', password: 'pw', client: 'vantiro' }, false],
    ['verify', () => client.verify('a b/c&d'), 'GET', '/verify?token=a%20b%2Fc%26d', undefined, false],
    ['credits', () => client.credits('k1'), 'GET', '/credits', undefined, true],
    ['status', () => client.integrationStatus('k1', 'webex'), 'GET', '/integrations/webex/status', undefined, true],
    ['jobs', () => client.jobs('k1'), 'GET', '/integrations/jobs?limit=50', undefined, true],
    ['authorize', () => client.authorizeInit('k1', 'teams'), 'POST', '/integrations/teams/authorize-init', undefined, true],
    ['disconnect', () => client.disconnect('k1', 'teams'), 'POST', '/integrations/teams/disconnect', undefined, true],
    ['process link', () => client.processLink('k1', 'webex', 'https://x'), 'POST', '/integrations/webex/process-link', { link: 'https://x' }, true],
    ['teams item', () => client.processTeamsItem('k1', 'https://x', 'id1'), 'POST', '/integrations/teams/process-link', { link: 'https://x', item_id: 'id1' }, true],
    ['recordings', () => client.teamsRecordings('k1'), 'GET', '/integrations/teams/recordings', undefined, true],
    ['download', () => client.downloadJob('k1', '../x?y'), 'GET', '/integrations/jobs/..%2Fx%3Fy/download', undefined, true],
  ])('%s', async (_name, call, method, path, body, keyed) => {
    const calls = server();
    await call();
    const [request] = calls;
    expect(request!.url).toBe(`http://127.0.0.1:8787${path}`);
    expect(request!.init.method).toBe(method);
    expect(headers(request!)['X-API-Key']).toBe(keyed ? 'k1' : undefined);
    if (body === undefined) {
      expect(request!.init.body).toBeUndefined();
    } else {
      expect(headers(request!)['Content-Type']).toBe('application/json');
      expect(JSON.parse(request!.init.body as string)).toEqual(body);
    }
  });

  test('slide pictures are asked for with the deck as "slides.pptx" at 150 dpi', async () => {
    const sent = fakeXhr();
    const answering = client.pptxToImages('k1', new Uint8Array([1, 2]));
    const [request] = sent;
    expect(request).toMatchObject({ method: 'POST', url: 'http://127.0.0.1:8787/ai/pptx-to-images', headers: { 'X-API-Key': 'k1' } });
    const form = request!.body as FormData;
    expect((form.get('file') as File).name).toBe('slides.pptx');
    expect(form.get('dpi')).toBe('150');
    request!.uploaded();
    request!.answer(200);
    request!.finish(new Uint8Array([80, 75]));
    const answer = await answering;
    expect(answer).toMatchObject({ ok: true, status: 200 });
    expect(await answer.bytes()).toEqual(new Uint8Array([80, 75]));
  });

  test('a deck is asked for with the form as it is; a failure status still gives its body', async () => {
    const sent = fakeXhr();
    const form = new FormData();
    form.append('style', 'minimal');
    const answering = client.videoToPptx('k1', form);
    expect(sent[0]).toMatchObject({ method: 'POST', url: 'http://127.0.0.1:8787/ai/video-to-pptx', body: form });
    sent[0]!.uploaded();
    sent[0]!.answer(502);
    sent[0]!.finish('{"error":"upstream"}');
    const answer = await answering;
    expect(answer).toMatchObject({ ok: false, status: 502 });
    await expect(answer.json()).resolves.toEqual({ error: 'upstream' });
  });

  test('a broken connection during an upload fails the request', async () => {
    const sent = fakeXhr();
    const answering = client.videoToPptx('k1', new FormData());
    sent[0]!.sent();
    sent[0]!.fail();
    await expect(answering).rejects.toThrow(TypeError);
  });
});

describe('answers', () => {
  test('the body is read before the status', async () => {
    server(() => new Response(JSON.stringify({ error: 'Invalid credentials' }), { status: 401 }));
    await expect(client.login('a@b.c', 'pw')).resolves.toEqual({
      ok: false,
      status: 401,
      body: { error: 'Invalid credentials' },
    });
  });

  test('a body that is not JSON fails the request', async () => {
    server(() => new Response('<html>Bad gateway</html>', { status: 502 }));
    await expect(client.login('a@b.c', 'pw')).rejects.toThrow(SyntaxError);
  });
});

/** A fetch that never answers, and fails as a real one does once it is aborted. */
function silentServer() {
  const signals: AbortSignal[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn((_url: string, init: RequestInit) => {
      signals.push(init.signal!);
      return new Promise<Response>((_resolve, reject) => {
        init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    }),
  );
  return signals;
}

/** A body that sends one byte whenever the test says so, and never ends by itself. */
function tricklingBody() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const stream = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
  });
  return { stream, send: () => controller.enqueue(new Uint8Array([7])), end: () => controller.close() };
}

describe('time limits', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test.each<[string, () => Promise<unknown>]>([
    ['login', () => client.login('a@b.c', 'pw')],
    ['register', () => client.register('a@b.c', 'pw')],
    ['verify', () => client.verify('t')],
    ['credits', () => client.credits('k1')],
    ['status', () => client.integrationStatus('k1', 'teams')],
    ['jobs', () => client.jobs('k1')],
    ['authorize', () => client.authorizeInit('k1', 'webex')],
    ['disconnect', () => client.disconnect('k1', 'teams')],
    ['process link', () => client.processLink('k1', 'teams', 'https://x')],
    ['teams item', () => client.processTeamsItem('k1', 'https://x', 'id1')],
    ['recordings', () => client.teamsRecordings('k1')],
    ['download (its answer must begin)', () => client.downloadJob('k1', 'j1')],
  ])('%s that is never answered fails at the JSON limit and is aborted', async (_name, call) => {
    const signals = silentServer();
    const outcome = watch(call());
    await vi.advanceTimersByTimeAsync(JSON_LIMIT_MS - 1);
    expect(outcome.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome.error).toBeInstanceOf(ServiceTimeoutError);
    expect(outcome.error).toMatchObject({ message: NO_ANSWER_TEXT });
    expect(signals[0]!.aborted).toBe(true);
  });

  test('a JSON answer whose body never ends fails at the same limit', async () => {
    const body = tricklingBody();
    server(() => new Response(body.stream, { status: 200 }));
    const outcome = watch(client.login('a@b.c', 'pw'));
    for (let i = 0; i < 5; i += 1) {
      body.send();
      await vi.advanceTimersByTimeAsync(JSON_LIMIT_MS / 5);
    }
    expect(outcome.error).toMatchObject({ message: NO_ANSWER_TEXT });
  });

  test('a download takes as long as it keeps arriving and fails once it stalls', async () => {
    const body = tricklingBody();
    server(() => new Response(body.stream, { status: 200 }));
    const answer = await client.downloadJob('k1', 'j1');
    const slow = watch(answer.bytes());
    for (let i = 0; i < 10; i += 1) {
      await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
      body.send();
    }
    body.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(slow.value).toEqual(new Uint8Array(10).fill(7));

    const stalled = tricklingBody();
    server(() => new Response(stalled.stream, { status: 200 }));
    const second = watch((await client.downloadJob('k1', 'j2')).bytes());
    stalled.send();
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1);
    expect(second.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(second.error).toMatchObject({ name: 'ServiceTimeoutError', message: STALLED_TEXT });
  });

  test('an upload is limited by stalls, then by the time the service may work, then by stalls of the answer', async () => {
    const sent = fakeXhr();
    // A slow upload that keeps moving for much longer than any limit is not cut.
    const outcome = watch(client.videoToPptx('k1', new FormData()));
    const request = sent[0]!;
    for (let i = 0; i < 40; i += 1) {
      await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
      request.sent();
    }
    request.uploaded();
    await vi.advanceTimersByTimeAsync(PROCESSING_LIMIT_MS - 1000);
    request.answer(200);
    await vi.advanceTimersByTimeAsync(0);
    const answer = outcome.value!;
    expect(answer).toMatchObject({ ok: true, status: 200 });
    const body = watch(answer.bytes());
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
    request.received();
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS - 1000);
    request.finish(new Uint8Array([80, 75]));
    await vi.advanceTimersByTimeAsync(0);
    expect(body.value).toEqual(new Uint8Array([80, 75]));
    expect(request.aborted).toBe(false);
  });

  test.each([
    ['an upload that stops moving', (r: ReturnType<typeof fakeXhr>[number]) => r.sent(), STALL_LIMIT_MS, STALLED_TEXT],
    ['a service that never answers the upload', (r: ReturnType<typeof fakeXhr>[number]) => r.uploaded(), PROCESSING_LIMIT_MS, NO_ANSWER_TEXT],
  ])('%s is abandoned', async (_name, step, limit, text) => {
    const sent = fakeXhr();
    const outcome = watch(client.videoToPptx('k1', new FormData()));
    step(sent[0]!);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(outcome.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome.error).toMatchObject({ name: 'ServiceTimeoutError', message: text });
    expect(sent[0]!.aborted).toBe(true);
  });

  test('an answer to an upload whose body stalls fails its bytes', async () => {
    const sent = fakeXhr();
    const answering = client.pptxToImages('k1', new Uint8Array([1]));
    sent[0]!.uploaded();
    sent[0]!.answer(200);
    const answer = await answering;
    const body = watch(answer.bytes());
    sent[0]!.received();
    await vi.advanceTimersByTimeAsync(STALL_LIMIT_MS);
    expect(body.error).toMatchObject({ message: STALLED_TEXT });
    expect(sent[0]!.aborted).toBe(true);
  });
});

describe('base URL', () => {
  test.each([
    ['http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
    ['https://decks.example.com/api/', 'https://decks.example.com/api'],
    ['file:///etc', null],
    ['javascript:alert(1)', null],
    ['http://user:pw@host', null],
    ['not a url', null],
    ['', null],
    [42, null],
  ])('%j is taken as %j', (candidate, url) => {
    expect(normalizeServiceUrl(candidate)).toBe(url);
  });

  test('the shell\'s value wins over the build setting; a bad one is ignored', () => {
    window.vantiro = { serviceUrl: 'https://decks.example.com' };
    expect(serviceBaseUrl()).toBe('https://decks.example.com');
    window.vantiro = { serviceUrl: 'ftp://x' };
    expect(serviceBaseUrl()).toBe('http://127.0.0.1:8787');
  });
});
