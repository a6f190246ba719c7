// A signed-in desktop for the feature tests: commands, deep links, an in-memory home
// folder, a ZIP reader over real archives and the service handlers a test adds.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { DeckService } from '../platform/service';
import type { CommandHandlers } from './fakes';
import { fakeCommands, fakeDeepLinks, fakeFs, fakeService, fakeZip, reply } from './fakes';
import { memoryDisk } from './disk';
import { makeZip, realZip } from './zip';

export const USER_ID = 'u-1';
export const ROOT = `Vantiro/users/${USER_ID}/meetings`;

/** A deck made by the deck service: slide1..slide4, notes for slides 1, 3 and 4. */
export function serviceDeck(): Uint8Array {
  return new Uint8Array(readFileSync(resolve(process.cwd(), 'src/test/fixtures/service-deck.pptx')));
}

/** A few bytes that stand for the PNG of a slide. */
export function png(n: number): Uint8Array {
  return new Uint8Array([0x89, 0x50, 0x4e, 0x47, n]);
}

/** A preview archive with a picture per slide name given. */
export function previews(names: string[]): Uint8Array {
  return makeZip(Object.fromEntries(names.map((name, i) => [name, png(i + 1)])));
}

export function desktop(
  options: {
    files?: Record<string, string | Uint8Array>;
    dirs?: string[];
    userId?: string | null;
    service?: Partial<DeckService>;
    commands?: CommandHandlers;
  } = {},
) {
  const disk = memoryDisk(options.files, options.dirs);
  fakeFs(disk.handlers);
  const zip = realZip((path) => {
    const bytes = disk.files.get(path);
    if (!bytes) throw new Error(`No such file: ${path}`);
    return bytes;
  });
  fakeZip(zip.handlers);
  const userId = options.userId === undefined ? USER_ID : options.userId;
  const commands = fakeCommands({
    get_api_key: () => 'key-1',
    detect_meeting_apps: () => [],
    ...options.commands,
  });
  fakeDeepLinks();
  fakeService({ credits: async () => reply(200, userId ? { user_id: userId } : {}), ...options.service });
  return { disk, zip, commands };
}
