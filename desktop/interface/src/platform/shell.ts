// The desktop shell's facilities for the page: the file service (paths relative to the
// home folder, or absolute), the native dialogs, the URL opener, the clipboard, the
// ZIP reader and the deep-link event. Nothing else in the interface touches them.
import { createSeam } from './seam';
import { readFileHead, readFileInPieces } from './fileRead';
import { postForBytes, postForJson, type BodyHead } from './transport';

export interface DirEntry {
  name: string;
  is_dir: boolean;
}

export interface FileService {
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string>;
  /**
   * The whole file, asked for in pieces; fails with "the file changed while it was read"
   * when the file keeps being replaced or written during the read.
   */
  readBytes(path: string): Promise<Uint8Array>;
  /**
   * The file's size and at most its first `maxBytes` bytes, asked for as a ranged read of
   * the file's start; the rest is not read.
   */
  readHead(path: string, maxBytes: number): Promise<FileHead>;
  /**
   * A recording's size and its MP4 boxes with the media data left out (each whole mdat
   * empty, the list ending before a box cut off by a kill): enough to measure its length
   * without reading the file.
   */
  mp4Boxes(path: string): Promise<Mp4Boxes>;
  writeText(path: string, text: string): Promise<void>;
  writeBytes(path: string, bytes: Uint8Array): Promise<void>;
  /** Creates the folder with its parents; an existing folder is fine. */
  mkdir(path: string): Promise<void>;
  list(path: string): Promise<DirEntry[]>;
  remove(path: string, recursive?: boolean): Promise<void>;
  /** The absolute home folder. */
  home(): Promise<string>;
}

export type FileHead = BodyHead;

export interface Mp4Boxes {
  size: number;
  boxes: Uint8Array;
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface Dialogs {
  /** An absolute path, or null when cancelled. */
  open(options: { title?: string; filters: FileFilter[] }): Promise<string | null>;
  save(options: { title?: string; defaultName: string; filters: FileFilter[] }): Promise<string | null>;
  /** A modal OK / Cancel question. */
  confirm(message: string): boolean;
  alert(message: string): void;
}

export interface Opener {
  /** http, https, mailto and tel links only. */
  openUrl(url: string): Promise<void>;
}

export interface Clipboard {
  writeText(text: string): Promise<void>;
  writePng(png: Uint8Array): Promise<void>;
}

export interface ZipArchive {
  handle: number;
  entries: string[];
}

export interface ZipReader {
  open(source: Uint8Array | { path: string }): Promise<ZipArchive>;
  readText(handle: number, entry: string): Promise<string>;
  readBase64(handle: number, entry: string): Promise<string>;
  readBytes(handle: number, entry: string): Promise<Uint8Array>;
  close(handle: number): Promise<void>;
}

export interface ShellEvents {
  /** Listens for deep links (arrays of URL strings); gives back the unlisten function. */
  onDeepLink(listener: (urls: string[]) => void): () => void;
}

const q = (path: string) => encodeURIComponent(path);

export const nativeFileService: FileService = {
  exists: (path) => postForJson<boolean>('fs/exists', { json: { path } }),
  readText: (path) => postForJson<string>('fs/read_text', { json: { path } }),
  readBytes: (path) => readFileInPieces(path),
  readHead: (path, maxBytes) => readFileHead(path, maxBytes),
  mp4Boxes: async (path) => {
    const answer = await postForJson<{ size: number; boxes: string }>('fs/mp4_boxes', { json: { path } });
    return { size: answer.size, boxes: fromBase64(answer.boxes) };
  },
  writeText: async (path, text) => {
    await postForJson('fs/write_text', { json: { path, text } });
  },
  writeBytes: async (path, bytes) => {
    await postForJson(`fs/write_bytes?path=${q(path)}`, { bytes });
  },
  mkdir: async (path) => {
    await postForJson('fs/mkdir', { json: { path } });
  },
  list: (path) => postForJson<DirEntry[]>('fs/list', { json: { path } }),
  remove: async (path, recursive = false) => {
    await postForJson('fs/remove', { json: { path, recursive } });
  },
  home: () => postForJson<string>('fs/home', { json: {} }),
};

export const nativeDialogs: Dialogs = {
  open: ({ title, filters }) =>
    postForJson<string | null>('dialog/open', { json: { ...(title ? { title } : {}), filters } }),
  save: ({ title, defaultName, filters }) =>
    postForJson<string | null>('dialog/save', {
      json: { ...(title ? { title } : {}), default_name: defaultName, filters },
    }),
  confirm: (message) => window.confirm(message),
  alert: (message) => window.alert(message),
};

export const nativeOpener: Opener = {
  openUrl: async (url) => {
    await postForJson('open_url', { json: { url } });
  },
};

export const nativeClipboard: Clipboard = {
  writeText: async (text) => {
    await postForJson('clipboard/text', { json: { text } });
  },
  writePng: async (png) => {
    await postForJson('clipboard/png', { bytes: png });
  },
};

export const nativeZip: ZipReader = {
  open: (source) =>
    source instanceof Uint8Array
      ? postForJson<ZipArchive>('zip/open', { bytes: source })
      : postForJson<ZipArchive>(`zip/open?path=${q(source.path)}`, { bytes: new Uint8Array(0) }),
  readText: (handle, entry) => postForJson<string>('zip/read', { json: { handle, entry, as: 'text' } }),
  readBase64: (handle, entry) =>
    postForJson<string>('zip/read', { json: { handle, entry, as: 'base64' } }),
  readBytes: (handle, entry) => postForBytes('zip/read', { json: { handle, entry, as: 'bytes' } }),
  close: async (handle) => {
    await postForJson('zip/close', { json: { handle } });
  },
};

export const nativeEvents: ShellEvents = {
  onDeepLink(listener) {
    const bridge = window.vantiro;
    if (!bridge?.listen) {
      console.warn('Deep links unavailable: no desktop shell');
      return () => {};
    }
    return bridge.listen('deep-link', (payload) => {
      const urls = Array.isArray(payload) ? payload.filter((u): u is string => typeof u === 'string') : [];
      if (urls.length > 0) listener(urls);
    });
  },
};

export const fsSeam = createSeam<FileService>(nativeFileService);
export const dialogSeam = createSeam<Dialogs>(nativeDialogs);
export const openerSeam = createSeam<Opener>(nativeOpener);
export const clipboardSeam = createSeam<Clipboard>(nativeClipboard);
export const zipSeam = createSeam<ZipReader>(nativeZip);
export const eventSeam = createSeam<ShellEvents>(nativeEvents);

export const fs = fsSeam.api;
export const dialogs = dialogSeam.api;
export const opener = openerSeam.api;
export const clipboard = clipboardSeam.api;
export const zip = zipSeam.api;
export const shellEvents = eventSeam.api;
