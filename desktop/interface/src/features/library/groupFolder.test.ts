import { isPathSegment, utf8Length } from '../../util/names';
import { groupSlug, newGroupFolder } from './groupFolder';

describe('the slug of a group name', () => {
  test.each([
    ['Q2 Planning & Review', 'q2_planning_review'],
    ['  Team  Sync  ', 'team_sync'],
    ['Déjà-vu 2024', 'déjà-vu_2024'],
    ['../../etc', 'etc'],
    ['&&&', ''],
    ['a\tb', 'ab'],
  ])('%j has the slug %j', (name, slug) => {
    expect(groupSlug(name)).toBe(slug);
  });
});

describe('the folder of a new group', () => {
  test.each([
    ['Q2 Planning & Review', 'q2_planning_review'],
    ['日本', '日本'],
    ['日本\u3000会議', '日本_会議'],
    ['Отдел Продаж', 'отдел_продаж'],
    ['हिन्दी टीम', 'हिन्दी_टीम'],
    ['ÉQUIPE Nord', 'équipe_nord'],
    ['Cafe\u0301', 'café'],
    ['Café', 'café'],
    ['１２３', '１２３'],
    ['!!!', 'group'],
    ['?', 'group'],
    ['../..', 'group'],
    ['...', 'group'],
  ])('%j gets the folder %j', (name, folder) => {
    expect(newGroupFolder(name, [])).toBe(folder);
  });

  test.each<[string, string[], string]>([
    ['Q&A', ['qa'], 'qa-2'],
    ['QA', ['qa', 'qa-2'], 'qa-3'],
    ['Q A', ['q_a'], 'q_a-2'],
    ['?', ['group'], 'group-2'],
    ['Group', ['group', 'group-2'], 'group-3'],
    ['日本', ['team', '日本'], '日本-2'],
    ['QA', ['', 'QA', 'qa-2'], 'qa'],
  ])('%j beside the folders %j gets %j', (name, taken, folder) => {
    expect(newGroupFolder(name, taken)).toBe(folder);
  });

  test('groups created one after another, of names with one slug, each get a folder of their own', () => {
    const taken: string[] = [];
    for (const name of ['QA', 'Q&A', 'qa', 'Café', 'Cafe\u0301']) taken.push(newGroupFolder(name, taken));
    expect(taken).toEqual(['qa', 'qa-2', 'qa-3', 'café', 'café-2']);
  });

  test.each([
    ['two-byte letters', 'é'.repeat(300), 'é'.repeat(127), 'é'.repeat(126)],
    ['four-byte letters, never split', '\u{10428}'.repeat(100), '\u{10428}'.repeat(63), '\u{10428}'.repeat(63)],
    ['ASCII', 'a'.repeat(400), 'a'.repeat(255), 'a'.repeat(253)],
  ])('a long name of %s is cut to 255 bytes, suffix included', (_name, name, first, secondBase) => {
    expect(newGroupFolder(name, [])).toBe(first);
    const second = newGroupFolder(name, [first]);
    expect(second).toBe(`${secondBase}-2`);
    expect(utf8Length(second)).toBeLessThanOrEqual(255);
  });

  test.each(['/', '..', '.', 'a/../b', '\u0000\n', '\u200b', ' ', '-', '\\'])('%j gives a folder that is one plain path segment', (name) => {
    const folder = newGroupFolder(name, []);
    expect(isPathSegment(folder)).toBe(true);
    expect(folder).not.toMatch(/[./\\]/);
  });
});
