// The deck service client: every request the interface makes to the service. The API
// key travels only in the "X-API-Key" header and only to the service's own origin.
import { requestDiskUpload, type DiskForm } from './diskUpload';
import { createSeam } from './seam';
import { requestDownload, requestText, requestUpload, type ByteAnswer, type RequestSpec, type TextAnswer } from './http';

export type Provider = 'teams' | 'webex';
export type JsonObject = Record<string, unknown>;

/**
 * An answer whose JSON body is read before its status is looked at: the service sends
 * JSON whatever the status, with the reason of a failure in `error`. A body that is not
 * JSON makes the request fail.
 */
export interface BodyFirst {
  ok: boolean;
  status: number;
  body: JsonObject;
}

/** An answer whose body is read only when the caller wants it. */
export interface Reply {
  ok: boolean;
  status: number;
  json(): Promise<JsonObject>;
  text(): Promise<string>;
  bytes(): Promise<Uint8Array>;
}

export interface DeckService {
  login(email: string, password: string): Promise<BodyFirst>;
  register(email: string, password: string): Promise<BodyFirst>;
  verify(token: string): Promise<BodyFirst>;
  credits(apiKey: string): Promise<Reply>;
  videoToPptx(apiKey: string, form: FormData): Promise<Reply>;
  /** The same request with the file on disk: the desktop sends it, the page never holds it. */
  videoToPptxFromDisk(apiKey: string, form: DiskForm): Promise<Reply>;
  pptxToImages(apiKey: string, deck: Uint8Array): Promise<Reply>;
  integrationStatus(apiKey: string, provider: Provider): Promise<Reply>;
  jobs(apiKey: string): Promise<Reply>;
  authorizeInit(apiKey: string, provider: Provider): Promise<BodyFirst>;
  disconnect(apiKey: string, provider: Provider): Promise<Reply>;
  processLink(apiKey: string, provider: Provider, link: string): Promise<BodyFirst>;
  processTeamsItem(apiKey: string, link: string, itemId: string): Promise<Reply>;
  teamsRecordings(apiKey: string): Promise<Reply>;
  downloadJob(apiKey: string, jobId: string): Promise<Reply>;
}

export const DEFAULT_SERVICE_URL = 'http://127.0.0.1:8787';

/** Only an http(s) URL is taken as the service base; the path's trailing "/" is dropped. */
export function normalizeServiceUrl(candidate: unknown): string | null {
  if (typeof candidate !== 'string' || candidate === '') return null;
  try {
    const url = new URL(candidate);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    if (url.username || url.password || url.search || url.hash) return null;
    return (url.origin + url.pathname).replace(/\/+$/, '');
  } catch {
    return null;
  }
}

export function serviceBaseUrl(): string {
  return (
    normalizeServiceUrl(typeof window !== 'undefined' ? window.vantiro?.serviceUrl : undefined) ??
    normalizeServiceUrl(__VANTIRO_SERVICE_URL__) ??
    DEFAULT_SERVICE_URL
  );
}

function asObject(value: unknown): JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as JsonObject)
    : {};
}

function textReply({ ok, status, text }: TextAnswer): Reply {
  return {
    ok,
    status,
    json: async () => asObject(JSON.parse(text)),
    text: async () => text,
    bytes: async () => new TextEncoder().encode(text),
  };
}

function byteReply({ ok, status, bytes }: ByteAnswer): Reply {
  const text = async () => new TextDecoder().decode(await bytes);
  return {
    ok,
    status,
    json: async () => asObject(JSON.parse(await text())),
    text,
    bytes: () => bytes,
  };
}

type Options = { method?: string; apiKey?: string; json?: unknown };

/**
 * Every request is time-limited (see http.ts): JSON requests as a whole, uploads and
 * downloads by their progress. A request that runs out of time fails with a
 * ServiceTimeoutError, which each caller handles as any other failure of the request.
 */
export function createHttpService(baseUrl: () => string): DeckService {
  const headersFor = (options: Options): Record<string, string> => {
    const headers: Record<string, string> = {};
    if (options.apiKey !== undefined) headers['X-API-Key'] = options.apiKey;
    if (options.json !== undefined) headers['Content-Type'] = 'application/json';
    return headers;
  };
  const spec = (options: Options): RequestSpec => ({
    method: options.method ?? 'GET',
    headers: headersFor(options),
    ...(options.json !== undefined ? { body: JSON.stringify(options.json) } : {}),
  });
  const reply = async (path: string, options: Options) => textReply(await requestText(baseUrl() + path, spec(options)));
  const bodyFirst = async (path: string, options: Options): Promise<BodyFirst> => {
    const { ok, status, text } = await requestText(baseUrl() + path, spec(options));
    return { ok, status, body: asObject(JSON.parse(text)) };
  };
  const upload = async (path: string, apiKey: string, form: FormData) =>
    byteReply(await requestUpload(baseUrl() + path, headersFor({ apiKey }), form));
  const download = async (path: string, apiKey: string) =>
    byteReply(await requestDownload(baseUrl() + path, spec({ apiKey })));
  const provider = (p: Provider) => encodeURIComponent(p);

  return {
    login: (email, password) =>
      bodyFirst('/login', { method: 'POST', json: { email, password } }),
    register: (email, password) =>
      bodyFirst('/register', { method: 'POST', json: { email, password, client: 'vantiro' } }),
    verify: (token) => bodyFirst(`/verify?token=${encodeURIComponent(token)}`, {}),
    credits: (apiKey) => reply('/credits', { apiKey }),
    videoToPptx: (apiKey, form) => upload('/ai/video-to-pptx', apiKey, form),
    videoToPptxFromDisk: async (apiKey, form) =>
      byteReply(await requestDiskUpload(baseUrl() + '/ai/video-to-pptx', apiKey, form)),
    pptxToImages: (apiKey, deck) => {
      const form = new FormData();
      form.append('file', new Blob([deck as BlobPart]), 'slides.pptx');
      form.append('dpi', '150');
      return upload('/ai/pptx-to-images', apiKey, form);
    },
    integrationStatus: (apiKey, p) => reply(`/integrations/${provider(p)}/status`, { apiKey }),
    jobs: (apiKey) => reply('/integrations/jobs?limit=50', { apiKey }),
    authorizeInit: (apiKey, p) =>
      bodyFirst(`/integrations/${provider(p)}/authorize-init`, { method: 'POST', apiKey }),
    disconnect: (apiKey, p) =>
      reply(`/integrations/${provider(p)}/disconnect`, { method: 'POST', apiKey }),
    processLink: (apiKey, p, link) =>
      bodyFirst(`/integrations/${provider(p)}/process-link`, {
        method: 'POST',
        apiKey,
        json: { link },
      }),
    processTeamsItem: (apiKey, link, itemId) =>
      reply('/integrations/teams/process-link', {
        method: 'POST',
        apiKey,
        json: { link, item_id: itemId },
      }),
    teamsRecordings: (apiKey) => reply('/integrations/teams/recordings', { apiKey }),
    downloadJob: (apiKey, jobId) => download(`/integrations/jobs/${encodeURIComponent(jobId)}/download`, apiKey),
  };
}

export const serviceSeam = createSeam<DeckService>(createHttpService(serviceBaseUrl));
export const service = serviceSeam.api;

/** A field of a service answer as non-empty text, or null. */
export function textField(body: JsonObject, key: string): string | null {
  const value = body[key];
  return typeof value === 'string' && value !== '' ? value : null;
}
