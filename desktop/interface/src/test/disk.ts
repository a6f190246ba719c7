// An in-memory home folder for the file service fake: files by home-relative path,
// folders implied by them or made by mkdir.
import type { DirEntry, FileService } from '../platform/shell';

export interface MemoryDisk {
  handlers: Partial<FileService>;
  files: Map<string, Uint8Array>;
  dirs: Set<string>;
  /** Writes to these paths fail with the given error. */
  failWrites: Map<string, Error>;
  text(path: string): string;
  /** Every path below a folder, files and folders, sorted. */
  tree(under?: string): string[];
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function parents(path: string): string[] {
  const parts = path.split('/');
  return parts.slice(1).map((_, i) => parts.slice(0, i + 1).join('/'));
}

export function memoryDisk(initial: Record<string, string | Uint8Array> = {}, emptyDirs: string[] = []): MemoryDisk {
  const files = new Map<string, Uint8Array>();
  const dirs = new Set<string>();
  const addDir = (path: string) => {
    for (const p of [...parents(path), path]) dirs.add(p);
  };
  const put = (path: string, bytes: Uint8Array) => {
    for (const p of parents(path)) dirs.add(p);
    files.set(path, bytes);
  };
  for (const [path, content] of Object.entries(initial)) put(path, typeof content === 'string' ? encoder.encode(content) : content);
  for (const dir of emptyDirs) addDir(dir);
  const missing = (path: string) => new Error(`No such file or directory: ${path}`);
  const read = (path: string) => {
    const bytes = files.get(path);
    if (!bytes) throw missing(path);
    return bytes;
  };
  const failWrites = new Map<string, Error>();
  const parentExists = (path: string) => {
    const failure = failWrites.get(path);
    if (failure) throw failure;
    const up = parents(path).at(-1);
    if (up !== undefined && !dirs.has(up)) throw missing(up);
  };
  const handlers: Partial<FileService> = {
    exists: async (path) => files.has(path) || dirs.has(path),
    readText: async (path) => decoder.decode(read(path)),
    readBytes: async (path) => read(path),
    readHead: async (path, maxBytes) => {
      const bytes = read(path);
      return { size: bytes.byteLength, bytes: bytes.slice(0, maxBytes) };
    },
    writeText: async (path, text) => {
      parentExists(path);
      files.set(path, encoder.encode(text));
    },
    writeBytes: async (path, bytes) => {
      parentExists(path);
      files.set(path, bytes);
    },
    mkdir: async (path) => addDir(path),
    list: async (path) => {
      if (!dirs.has(path)) throw missing(path);
      const entries = new Map<string, DirEntry>();
      const prefix = `${path}/`;
      for (const p of [...dirs, ...files.keys()]) {
        if (!p.startsWith(prefix)) continue;
        const name = p.slice(prefix.length).split('/')[0]!;
        const isDir = dirs.has(prefix + name);
        entries.set(name, { name, is_dir: isDir });
      }
      return [...entries.values()];
    },
    remove: async (path, recursive) => {
      if (recursive) throw new Error('the interface removes entries one by one');
      if (files.delete(path)) return;
      if (!dirs.has(path)) throw missing(path);
      const busy = [...dirs, ...files.keys()].some((p) => p.startsWith(`${path}/`));
      if (busy) throw new Error(`Directory not empty: ${path}`);
      dirs.delete(path);
    },
    home: async () => '/home/ana',
  };
  return {
    handlers,
    files,
    dirs,
    failWrites,
    text: (path) => decoder.decode(read(path)),
    tree: (under = '') =>
      [...dirs, ...files.keys()].filter((p) => under === '' || p.startsWith(`${under}/`)).sort(),
  };
}
