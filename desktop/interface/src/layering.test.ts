// The interface's floors, read from its own imports. main.tsx starts the app; app/ lays the
// features out and wires them together; each feature under features/ may use features
// below it but never one that uses it back; ui/, state/, util/ and platform/ serve them
// all. A loop between features means neither can be read, changed or tested without the
// other, so a new one fails here rather than in a review. Tests are left out: a test may
// set up any feature it needs.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import ts from 'typescript';

const SRC = resolve(process.cwd(), 'src');

/** Top first; a unit may import only units of its own floor or lower. */
const FLOORS: Array<(unit: string) => boolean> = [
  (unit) => unit === 'main.tsx',
  (unit) => unit === 'app',
  (unit) => unit.startsWith('features/'),
  (unit) => ['ui', 'state', 'util', 'platform', 'styles'].includes(unit),
];

interface Import {
  file: string;
  from: string;
  to: string;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The file an import names: a module without its extension, or a file such as a style sheet. */
function importedFile(path: string): string {
  return ['.ts', '.tsx'].map((ext) => path + ext).find(existsSync) ?? path;
}

/** A feature folder is one unit, any other top-level folder or file of src/ another. */
function unitOf(path: string): string {
  const [top, next] = relative(SRC, path).split('/');
  return top === 'features' && next !== undefined ? `features/${next}` : top!;
}

/** Every relative import and re-export between files of src/, type-only ones included. */
function fileImports(): Import[] {
  return sourceFiles(SRC).flatMap((path) => {
    const { importedFiles } = ts.preProcessFile(readFileSync(path, 'utf8'), true, true);
    return importedFiles
      .filter(({ fileName }) => fileName.startsWith('.'))
      .map(({ fileName }) => {
        const target = importedFile(resolve(dirname(path), fileName));
        return { file: relative(SRC, path), from: path, to: target };
      });
  });
}

/** The same imports between units, leaving out those inside one unit. */
function unitImports(imports: Import[]): Import[] {
  return imports.map(({ file, from, to }) => ({ file, from: unitOf(from), to: unitOf(to) })).filter(({ from, to }) => from !== to);
}

function floorOf(unit: string): number {
  const floor = FLOORS.findIndex((holds) => holds(unit));
  if (floor < 0) throw new Error(`${unit} stands on no floor`);
  return floor;
}

/** The groups of units that reach each other through their imports (Tarjan). */
function loops(imports: Import[]): string[][] {
  const next = new Map<string, Set<string>>();
  for (const { from, to } of imports) next.set(from, (next.get(from) ?? new Set()).add(to));
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const found: string[][] = [];
  const visit = (unit: string) => {
    index.set(unit, index.size);
    low.set(unit, index.get(unit)!);
    stack.push(unit);
    for (const to of next.get(unit) ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(unit, Math.min(low.get(unit)!, low.get(to)!));
      } else if (stack.includes(to)) {
        low.set(unit, Math.min(low.get(unit)!, index.get(to)!));
      }
    }
    if (low.get(unit) !== index.get(unit)) return;
    const group: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      group.push(member);
    } while (member !== unit);
    if (group.length > 1) found.push(group.sort());
  };
  for (const unit of next.keys()) if (!index.has(unit)) visit(unit);
  return found;
}

const files = fileImports();
const imports = unitImports(files);
const described = ({ file, to }: Import) => `${file} -> ${to}`;

test('the imports are read', () => {
  const pairs = new Set(imports.map(({ from, to }) => `${from} -> ${to}`));
  expect(pairs).toContain('main.tsx -> app');
  expect(pairs).toContain('app -> features/account');
  expect(pairs).toContain('features/generation -> platform');
  expect(files.map(({ from, to }) => `${relative(SRC, from)} -> ${relative(SRC, to)}`)).toContain('main.tsx -> app/App.tsx');
});

test('no import runs up a floor', () => {
  expect(imports.filter(({ from, to }) => floorOf(to) < floorOf(from)).map(described)).toEqual([]);
});

test('no feature imports one that imports it back', () => {
  // A loop through two floors needs an import up a floor, which the test above finds; here
  // the loops on one floor: between features, or between the folders that serve them.
  const found = loops(imports.filter(({ from, to }) => floorOf(from) === floorOf(to))).map((group) => ({
    units: group,
    imports: [...new Set(imports.filter(({ from, to }) => group.includes(from) && group.includes(to)).map(described))],
  }));
  expect(found).toEqual([]);
});

test('no file imports one that imports it back', () => {
  expect(loops(files).map((group) => group.map((path) => relative(SRC, path)))).toEqual([]);
});
