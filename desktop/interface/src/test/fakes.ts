// Fakes of the typed modules that reach outside the interface. A test installs the
// handlers it needs; a call to anything else fails the call and, after the test, the
// test itself (a swallowed rejection cannot hide it).
import { commandSeam, type CommandArgs, type CommandName, type CommandResult, type RecordingLevels } from '../platform/commands';
import type { Seam } from '../platform/seam';
import { vi } from 'vitest';
import { createHttpService, serviceSeam, type BodyFirst, type DeckService, type Reply } from '../platform/service';
import {
  clipboardSeam,
  dialogSeam,
  eventSeam,
  fsSeam,
  openerSeam,
  zipSeam,
  type Clipboard,
  type Dialogs,
  type FileService,
  type Opener,
  type ZipReader,
} from '../platform/shell';

const unexpected: string[] = [];

/** Calls that no handler was installed for since the last look. */
export function takeUnexpectedCalls(): string[] {
  return unexpected.splice(0);
}

function refuse(what: string): never {
  const message = `unexpected call: ${what} (no fake handler installed)`;
  unexpected.push(message);
  throw new Error(message);
}

function strict<T extends object>(party: string, handlers: Partial<T>): T {
  return new Proxy(handlers as T, {
    get(target, prop) {
      if (typeof prop !== 'string' || prop === 'then') return undefined;
      const handler = (target as Record<string, unknown>)[prop];
      if (handler !== undefined) return handler;
      return () => refuse(`${party}.${prop}`);
    },
  });
}

function install<T extends object>(seam: Seam<T>, party: string, handlers: Partial<T>): void {
  seam.install(strict(party, handlers));
}

export type CommandHandlers = {
  [K in CommandName]?: (args: CommandArgs<K>) => CommandResult<K> | Promise<CommandResult<K>>;
};

export interface CommandLog {
  calls: Array<{ name: CommandName; args: unknown }>;
  argsOf<K extends CommandName>(name: K): Array<CommandArgs<K>>;
  names(): CommandName[];
}

/**
 * The backend's commands. Unless a test says otherwise the desktop is one where the
 * recorder picks the screen itself (X11): `get_screen_status` answers "not-needed".
 */
export function fakeCommands(given: CommandHandlers): CommandLog {
  const handlers: CommandHandlers = { get_screen_status: () => 'not-needed', ...given };
  const calls: CommandLog['calls'] = [];
  commandSeam.install({
    async call(name, args) {
      calls.push({ name, args });
      const handler = handlers[name] as ((a: typeof args) => unknown) | undefined;
      if (!handler) refuse(`invoke('${name}')`);
      return (await handler(args)) as CommandResult<typeof name>;
    },
    callNow(name, args) {
      calls.push({ name, args });
      const handler = handlers[name] as ((a: typeof args) => unknown) | undefined;
      if (!handler) refuse(`invokeNow('${name}')`);
      const answer = handler(args);
      if (answer instanceof Promise) throw new Error(`invokeNow('${name}'): the fake must answer at once`);
      return answer as CommandResult<typeof name>;
    },
  });
  return {
    calls,
    argsOf: (name) => calls.filter((c) => c.name === name).map((c) => c.args as CommandArgs<typeof name>),
    names: () => calls.map((c) => c.name),
  };
}

/** An answer of `get_recording_levels`: levels in dBFS and seconds of silence per track. */
export function levels(
  system: number | null,
  microphone: number | null,
  silent: { system: number | null; microphone: number | null } = { system: 0, microphone: 0 },
): RecordingLevels {
  return { system, microphone, seconds_silent: { ...silent } };
}

/** The levels of a recording whose tracks have had no data yet. */
export const noLevels = (): RecordingLevels => levels(null, null, { system: 0, microphone: 0 });

/**
 * The file service. Unless a test says otherwise the home folder is empty: nothing
 * exists (the library is looked for at start), and every other call is refused.
 */
export function fakeFs(handlers: Partial<FileService>): void {
  install(fsSeam, 'fs', { exists: async () => false, ...handlers });
}

export function fakeDialogs(handlers: Partial<Dialogs>): void {
  install(dialogSeam, 'dialogs', handlers);
}

export function fakeOpener(handlers: Partial<Opener>): void {
  install(openerSeam, 'opener', handlers);
}

export function fakeClipboard(handlers: Partial<Clipboard>): void {
  install(clipboardSeam, 'clipboard', handlers);
}

export function fakeZip(handlers: Partial<ZipReader>): void {
  install(zipSeam, 'zip', handlers);
}

/** Deep links: the test emits events as the desktop shell would. */
export function fakeDeepLinks(): { emit(urls: string[]): void; listening(): boolean } {
  let listener: ((urls: string[]) => void) | null = null;
  eventSeam.install({
    onDeepLink(l) {
      listener = l;
      return () => {
        listener = null;
      };
    },
  });
  return {
    emit(urls) {
      if (!listener) throw new Error('nobody listens for deep links');
      listener(urls);
    },
    listening: () => listener !== null,
  };
}

export function fakeService(handlers: Partial<DeckService>): void {
  install(serviceSeam, 'service', handlers);
}

const NETWORK_BASE = 'http://service.test';

export type Route = (init: RequestInit) => Response | Promise<Response>;

/**
 * The real service client over a fake network, for tests of what its time limits lead
 * to: each route ("GET /credits", "POST /login") answers as the test says; a request
 * for any other route is refused.
 */
export function fakeServiceNetwork(routes: Record<string, Route>): void {
  serviceSeam.install(createHttpService(() => NETWORK_BASE));
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    const route = `${init.method ?? 'GET'} ${url.startsWith(NETWORK_BASE) ? url.slice(NETWORK_BASE.length) : url}`;
    const answer = routes[route];
    if (!answer) refuse(`fetch('${route}')`);
    return answer(init);
  });
}

/** A route that never answers; like a real connection it ends only when aborted. */
export const neverAnswers: Route = (init) =>
  new Promise<Response>((_resolve, reject) => {
    init.signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
  });

/** A JSON answer of the fake network. */
export function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/** A service answer whose JSON body is read first. */
export function bodyFirst(status: number, body: Record<string, unknown> = {}): BodyFirst {
  return { ok: status >= 200 && status < 300, status, body };
}

/** A service answer read on demand. */
export function reply(status: number, body: Record<string, unknown> | Uint8Array | string = {}): Reply {
  const text = typeof body === 'string' ? body : body instanceof Uint8Array ? '' : JSON.stringify(body);
  return {
    ok: status >= 200 && status < 300,
    status,
    json: async () => JSON.parse(text) as Record<string, unknown>,
    text: async () => text,
    bytes: async () => (body instanceof Uint8Array ? body : new TextEncoder().encode(text)),
  };
}

/** Every module refuses every call until a test installs handlers. */
export function installRefusingFakes(): void {
  fakeCommands({});
  fakeFs({});
  fakeDialogs({});
  fakeOpener({});
  fakeClipboard({});
  fakeZip({});
  install(eventSeam, 'events', {});
  fakeService({});
}
