/** Bytes as mebibytes with one decimal, e.g. 1572864 → "1.5". */
export function mebibytes(bytes: number): string {
  return (bytes / 1024 / 1024).toFixed(1);
}
