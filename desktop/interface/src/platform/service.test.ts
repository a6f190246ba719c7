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
    const calls = server(() => new Response(new Uint8Array([80, 75])));
    const answer = await client.pptxToImages('k1', new Uint8Array([1, 2]));
    const form = calls[0]!.init.body as FormData;
    expect((form.get('file') as File).name).toBe('slides.pptx');
    expect(form.get('dpi')).toBe('150');
    expect(await answer.bytes()).toEqual(new Uint8Array([80, 75]));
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
