import { fs } from '../../platform/shell';

/** A file's size without reading it (its first zero bytes and its length). */
export async function fileSize(path: string): Promise<number> {
  const head = await fs.readHead(path, 0);
  if (head.size === null) throw new Error(`the size of ${path} is unknown`);
  return head.size;
}
