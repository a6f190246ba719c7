// Checks that the interface's typed command list says what the backend's command table
// says: the same command names, the same argument keys with the same JSON types, and the
// same settings keys with the same types. Result types stay hand-written and unchecked.
//
//   node scripts/check-command-list.mjs <manifest program> [commands.ts]
//
// The manifest program prints the backend's table as JSON (desktop/tests/command_manifest.cpp).
// Prints every difference and exits 1 when there is one.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const here = path.dirname(fileURLToPath(import.meta.url));
const [manifestProgram, commandsFile = path.join(here, '../src/platform/commands.ts')] =
  process.argv.slice(2);
if (!manifestProgram) {
  console.error('usage: check-command-list.mjs <manifest program> [commands.ts]');
  process.exit(2);
}

const backend = JSON.parse(execFileSync(manifestProgram, { encoding: 'utf8' }));
const interfaceSide = readInterface(commandsFile);

const problems = [
  ...compare('command', backend.commands, interfaceSide.commands, (name, want, have) =>
    compare(`argument of ${name}`, want, have, (key, wantType, haveType) =>
      wantType === haveType ? [] : [`${name}.${key}: backend ${wantType}, interface ${haveType}`],
    ),
  ),
  ...compare('settings key', backend.settings, interfaceSide.settings, (key, want, have) =>
    want === have ? [] : [`AppSettings.${key}: backend ${want}, interface ${have}`],
  ),
];
if (problems.length > 0) {
  console.error(`The command list in ${path.relative(process.cwd(), commandsFile)} and the backend's table differ:`);
  for (const problem of problems) console.error(`  ${problem}`);
  process.exit(1);
}
console.log(
  `${Object.keys(backend.commands).length} commands and ` +
    `${Object.keys(backend.settings).length} settings keys agree.`,
);

// Keys on one side only, then `same(key, backendValue, interfaceValue)` for the shared ones.
function compare(what, backendSide, frontSide, same) {
  const out = [];
  for (const key of Object.keys(backendSide))
    if (!(key in frontSide)) out.push(`${what} \`${key}\` is in the backend only`);
  for (const key of Object.keys(frontSide))
    if (!(key in backendSide)) out.push(`${what} \`${key}\` is in the interface only`);
  for (const key of Object.keys(backendSide))
    if (key in frontSide) out.push(...same(key, backendSide[key], frontSide[key]));
  return out;
}

// The `Commands` and `AppSettings` declarations of commands.ts, through the type checker
// (so aliases such as `NoArgs` are seen through).
function readInterface(file) {
  const program = ts.createProgram([file], {
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    types: [],
  });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  if (!source) throw new Error(`cannot read ${file}`);
  const exported = new Map(
    checker.getExportsOfModule(checker.getSymbolAtLocation(source)).map((s) => [s.name, s]),
  );
  const declared = (name) => {
    const symbol = exported.get(name);
    if (!symbol) throw new Error(`${file} exports no \`${name}\``);
    return checker.getDeclaredTypeOfSymbol(symbol);
  };
  const propertyType = (owner, property) =>
    checker.getTypeOfSymbolAtLocation(property, owner.declarations?.[0] ?? source);

  const commands = {};
  const commandsType = declared('Commands');
  for (const command of commandsType.getProperties()) {
    const shape = propertyType(commandsType.symbol, command);
    const args = shape.getProperty('args');
    if (!args) throw new Error(`command \`${command.name}\` declares no args`);
    const argsType = propertyType(command, args);
    commands[command.name] = Object.fromEntries(
      argsType.getProperties().map((arg) => [arg.name, jsonType(checker, propertyType(args, arg))]),
    );
  }
  const settingsType = declared('AppSettings');
  const settings = Object.fromEntries(
    settingsType
      .getProperties()
      .map((key) => [key.name, jsonType(checker, propertyType(settingsType.symbol, key))]),
  );
  return { commands, settings };
}

// The JSON type a TypeScript type stands for, as the manifest names it.
function jsonType(checker, type) {
  if (type.flags & ts.TypeFlags.StringLike) return 'string';
  if (type.flags & ts.TypeFlags.NumberLike) return 'number';
  if (type.flags & ts.TypeFlags.BooleanLike) return 'boolean';
  if (type.flags & ts.TypeFlags.Object) return 'object';
  return checker.typeToString(type);
}
