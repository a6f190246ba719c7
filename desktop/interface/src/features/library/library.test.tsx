import { act, screen, within } from '@testing-library/preact';
import { fakeDialogs, reply } from '../../test/fakes';
import type { MemoryDisk } from '../../test/disk';
import { renderApp, settle } from '../../test/render';
import { ROOT, desktop } from '../../test/world';
import { useAccount } from '../account/store';
import { listLibrary } from './actions';
import { useLibrary } from './store';

const LEGACY = 'Vantiro/meetings';
const meta = (title: string, date: string, extra = '') =>
  `{\n  "title": "${title}",\n  "date": "${date}",\n  "size": 100,\n  "slides": 3${extra}\n}`;

/** move_dir as the backend does it, inside the in-memory home folder. */
function mover(box: { disk?: MemoryDisk }) {
  return ({ from, to }: { from: string; to: string }) => {
    const disk = box.disk!;
    for (const [path, bytes] of [...disk.files]) {
      if (path.startsWith(`${from}/`)) {
        disk.files.delete(path);
        disk.files.set(to + path.slice(from.length), bytes);
      }
    }
    for (const dir of [...disk.dirs]) {
      if (dir === from || dir.startsWith(`${from}/`)) {
        disk.dirs.delete(dir);
        disk.dirs.add(to + dir.slice(from.length));
      }
    }
    return null;
  };
}

const library = () => within(screen.getByRole('region', { name: 'Library' }));
const recentTitles = () =>
  library()
    .queryAllByRole('button', { name: /^Delete (?!group)/ })
    .map((b) => b.getAttribute('aria-label')!.slice('Delete '.length));

describe('listing the library', () => {
  test('legacy meetings move into a new user root and are listed latest first; a taken name stays behind', async () => {
    const box: { disk?: MemoryDisk } = {};
    const world = desktop({
      files: {
        [`${LEGACY}/2026-03-01_0900/metadata.json`]: meta('Old standup', '2026-03-01T08:00:00.000Z'),
        [`${LEGACY}/2026-03-02_0900/metadata.json`]: meta('Planning', '2026-03-02T08:00:00.000Z'),
        [`${LEGACY}/2026-03-03_0900/slides.pptx`]: 'deck',
        [`${LEGACY}/notes.txt`]: 'not a meeting',
      },
      commands: { move_dir: mover(box) },
    });
    box.disk = world.disk;
    await renderApp();

    expect(world.commands.argsOf('move_dir')).toEqual([
      { from: `${LEGACY}/2026-03-01_0900`, to: `${ROOT}/2026-03-01_0900` },
      { from: `${LEGACY}/2026-03-02_0900`, to: `${ROOT}/2026-03-02_0900` },
      { from: `${LEGACY}/2026-03-03_0900`, to: `${ROOT}/2026-03-03_0900` },
    ]);
    // Without metadata: listed under its folder name, last.
    expect(recentTitles()).toEqual(['Planning', 'Old standup', '2026-03-03_0900']);
    expect(world.disk.files.has(`${LEGACY}/notes.txt`)).toBe(true);
  });

  test('a legacy meeting whose name the user root already has is neither moved nor listed twice', async () => {
    const box: { disk?: MemoryDisk } = {};
    const world = desktop({
      files: {
        [`${LEGACY}/2026-03-01_0900/metadata.json`]: meta('Legacy copy', '2026-03-01T08:00:00.000Z'),
        [`${ROOT}/2026-03-01_0900/metadata.json`]: meta('Mine', '2026-03-01T08:00:00.000Z'),
      },
      commands: { move_dir: mover(box) },
    });
    box.disk = world.disk;
    await renderApp();
    expect(world.commands.argsOf('move_dir')).toEqual([]);
    expect(recentTitles()).toEqual(['Mine']);
    expect(world.disk.files.has(`${LEGACY}/2026-03-01_0900/metadata.json`)).toBe(true);
  });

  test('without a user id the legacy root is listed and nothing moves', async () => {
    const world = desktop({
      userId: null,
      files: { [`${LEGACY}/2026-03-01_0900/metadata.json`]: meta('Shared', '2026-03-01T08:00:00.000Z') },
    });
    await renderApp();
    expect(world.commands.names()).not.toContain('move_dir');
    expect(recentTitles()).toEqual(['Shared']);
  });

  test.each([
    ['another account', 'u-2'],
    ['an account without an id', null],
  ])('after a change to %s that has no library yet, the list is empty', async (_name, userId) => {
    desktop({ files: { [`${ROOT}/2026-03-01_0900/metadata.json`]: meta('Mine', '2026-03-01T08:00:00.000Z') } });
    await renderApp();
    expect(recentTitles()).toEqual(['Mine']);
    act(() => useAccount.setState({ userId }));
    await settle();
    expect(recentTitles()).toEqual([]);
    expect(useLibrary.getState().history).toEqual([]);
  });

  test("the same account's library folder gone for a moment keeps the list it had", async () => {
    const world = desktop({ files: { [`${ROOT}/2026-03-01_0900/metadata.json`]: meta('Mine', '2026-03-01T08:00:00.000Z') } });
    await renderApp();
    expect(recentTitles()).toEqual(['Mine']);
    for (const path of [...world.disk.files.keys()]) world.disk.files.delete(path);
    for (const dir of [...world.disk.dirs]) if (dir.startsWith(ROOT)) world.disk.dirs.delete(dir);
    await act(() => listLibrary());
    await settle();
    expect(recentTitles()).toEqual(['Mine']);
  });

  test('"Recent" shows the 15 latest ungrouped meetings; grouped ones show under their group', async () => {
    const files: Record<string, string> = {};
    for (let day = 1; day <= 20; day += 1) {
      const d = String(day).padStart(2, '0');
      files[`${ROOT}/2026-03-${d}_0900/metadata.json`] = meta(`Meeting ${day}`, `2026-03-${d}T08:00:00.000Z`);
    }
    files['Vantiro/groups.json'] = JSON.stringify([
      { name: 'Customers', folder: 'customers', meetings: ['2026-03-20_0900', '2026-03-02_0900', 'gone'] },
      { name: 'Empty', folder: 'empty', meetings: ['gone'] },
    ]);
    desktop({ files });
    const { user } = await renderApp();

    const recent = recentTitles().filter((t) => !t.startsWith('group'));
    expect(recent).toHaveLength(15);
    expect(recent[0]).toBe('Meeting 19');
    expect(recent.at(-1)).toBe('Meeting 5');
    expect(recent).not.toContain('Meeting 20');

    const customers = library().getByRole('button', { name: /^Customers/ });
    expect(customers).toHaveTextContent('▶Customers2');
    expect(library().getByRole('button', { name: /^Empty/ })).toHaveTextContent('▶Empty0');
    await user.click(customers);
    expect(customers).toHaveTextContent('▼Customers2');
    expect(library().getByRole('button', { name: 'Remove Meeting 20 from group' })).toBeInTheDocument();
    expect(library().getByRole('button', { name: 'Remove Meeting 2 from group' })).toBeInTheDocument();
    await user.click(library().getByRole('button', { name: /^Empty/ }));
    expect(library().getByText('No meetings yet')).toBeInTheDocument();
  });
});

describe('saving and deleting', () => {
  test('deleting a meeting asks first, leaves its groups and removes its files', async () => {
    const dir = `${ROOT}/2026-03-01_0900`;
    const world = desktop({
      files: {
        [`${dir}/metadata.json`]: meta('Retro', '2026-03-01T08:00:00.000Z'),
        [`${dir}/slides.pptx`]: 'deck',
        [`${dir}/slide_01.png`]: 'png',
        [`${dir}/images/a.png`]: 'png',
        'Vantiro/groups.json': JSON.stringify([{ name: 'Team', folder: 'team', meetings: ['2026-03-01_0900', 'other'] }]),
      },
    });
    const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
    fakeDialogs({ confirm });
    const { user } = await renderApp();
    await user.click(library().getByRole('button', { name: /^Team/ }));
    await user.click(library().getByRole('button', { name: 'Remove Retro from group' }));
    await settle();

    await user.click(library().getByRole('button', { name: 'Delete Retro' }));
    expect(confirm).toHaveBeenLastCalledWith("Delete 'Retro'?");
    expect(world.disk.files.has(`${dir}/slides.pptx`)).toBe(true);

    await user.click(library().getByRole('button', { name: 'Delete Retro' }));
    await settle();
    expect(world.disk.tree(ROOT)).toEqual([]);
    expect(recentTitles()).toEqual([]);
    expect(world.disk.text('Vantiro/groups.json')).toBe(
      '[\n  {\n    "name": "Team",\n    "folder": "team",\n    "meetings": [\n      "other"\n    ]\n  }\n]',
    );
  });

  test('a meeting folder that holds another subfolder loses its files but stays', async () => {
    const dir = `${ROOT}/2026-03-01_0900`;
    const world = desktop({
      files: { [`${dir}/metadata.json`]: meta('Retro', '2026-03-01T08:00:00.000Z'), [`${dir}/extra/keep.txt`]: 'x' },
    });
    fakeDialogs({ confirm: () => true });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user } = await renderApp();
    await user.click(library().getByRole('button', { name: 'Delete Retro' }));
    await settle();
    expect(world.disk.tree(ROOT)).toEqual([dir, `${dir}/extra`, `${dir}/extra/keep.txt`]);
    expect(recentTitles()).toEqual(['2026-03-01_0900']);
  });
});

describe('groups', () => {
  test('create, move a meeting in, remove it again and delete the group', async () => {
    const dir = `${ROOT}/2026-03-01_0900`;
    const world = desktop({ files: { [`${dir}/metadata.json`]: meta('Retro', '2026-03-01T08:00:00.000Z') } });
    const confirm = vi.fn(() => true);
    fakeDialogs({ confirm });
    const { user } = await renderApp();
    expect(library().queryByRole('button', { name: 'Move Retro to group' })).not.toBeInTheDocument();

    await user.click(library().getByRole('button', { name: 'New group' }));
    const input = library().getByRole('textbox', { name: 'Group name' });
    expect(input).toHaveFocus();
    await user.type(input, 'scratch{Escape}');
    expect(library().queryByRole('textbox')).not.toBeInTheDocument();
    await user.click(library().getByRole('button', { name: 'New group' }));
    expect(library().getByRole('textbox', { name: 'Group name' })).toHaveValue('');
    await user.type(library().getByRole('textbox', { name: 'Group name' }), '  Q2  Planning & Review {Enter}');
    await settle();

    const groupsFile = () => JSON.parse(world.disk.text('Vantiro/groups.json'));
    expect(world.disk.text('Vantiro/groups.json')).toBe(
      '[\n  {\n    "name": "Q2  Planning & Review",\n    "folder": "q2_planning_review",\n    "meetings": []\n  }\n]',
    );
    expect(library().queryByRole('textbox')).not.toBeInTheDocument();
    expect(library().getByText('No meetings yet')).toBeInTheDocument();

    await user.click(library().getByRole('button', { name: 'Move Retro to group' }));
    await user.click(screen.getByRole('menuitem', { name: 'Q2 Planning & Review' }));
    await settle();
    expect(groupsFile()[0].meetings).toEqual(['2026-03-01_0900']);
    expect(world.disk.text(`${dir}/metadata.json`)).toBe(meta('Retro', '2026-03-01T08:00:00.000Z', ',\n  "group": "q2_planning_review"'));
    expect(recentTitles()).toEqual([]);
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();

    await user.click(library().getByRole('button', { name: 'Remove Retro from group' }));
    await settle();
    expect(groupsFile()[0].meetings).toEqual([]);
    expect(world.disk.text(`${dir}/metadata.json`)).toBe(meta('Retro', '2026-03-01T08:00:00.000Z'));
    expect(recentTitles()).toEqual(['Retro']);

    await user.click(library().getByRole('button', { name: 'Move Retro to group' }));
    await user.click(screen.getByRole('menuitem', { name: 'Q2 Planning & Review' }));
    await settle();
    await user.click(library().getByRole('button', { name: 'Delete group Q2 Planning & Review' }));
    await settle();
    expect(confirm).toHaveBeenLastCalledWith("Delete group 'Q2  Planning & Review'? Meetings move back to Recent.");
    expect(world.disk.text('Vantiro/groups.json')).toBe('[]');
    expect(world.disk.text(`${dir}/metadata.json`)).toBe(meta('Retro', '2026-03-01T08:00:00.000Z'));
    expect(recentTitles()).toEqual(['Retro']);
  });

  test('a new group whose name gives a taken or empty slug gets its own folder; saved groups keep theirs', async () => {
    const dir = `${ROOT}/2026-03-01_0900`;
    // As an earlier version saved them: "日本" with an empty folder, "QA" as "qa".
    const saved = [
      { name: '日本', folder: '', meetings: [] },
      { name: 'QA', folder: 'qa', meetings: [] },
    ];
    const world = desktop({
      files: {
        'Vantiro/groups.json': JSON.stringify(saved),
        [`${dir}/metadata.json`]: meta('Retro', '2026-03-01T08:00:00.000Z'),
      },
    });
    fakeDialogs({ confirm: () => true });
    const { user } = await renderApp();
    for (const name of ['Q&A', '!!!', '日本']) {
      await user.click(library().getByRole('button', { name: 'New group' }));
      await user.type(library().getByRole('textbox', { name: 'Group name' }), `${name}{Enter}`);
      await settle();
    }
    const groupsFile = () => JSON.parse(world.disk.text('Vantiro/groups.json')) as Array<{ name: string; folder: string; meetings: string[] }>;
    expect(groupsFile().map((g) => [g.name, g.folder])).toEqual([
      ['日本', ''],
      ['QA', 'qa'],
      ['Q&A', 'qa-2'],
      ['!!!', 'group'],
      ['日本', '日本'],
    ]);

    await user.click(library().getByRole('button', { name: 'Move Retro to group' }));
    await user.click(screen.getByRole('menuitem', { name: 'Q&A' }));
    await settle();
    expect(groupsFile().map((g) => g.meetings)).toEqual([[], [], ['2026-03-01_0900'], [], []]);
    expect(world.disk.text(`${dir}/metadata.json`)).toBe(meta('Retro', '2026-03-01T08:00:00.000Z', ',\n  "group": "qa-2"'));

    await user.click(library().getByRole('button', { name: 'Delete group Q&A' }));
    await settle();
    expect(groupsFile().map((g) => g.name)).toEqual(['日本', 'QA', '!!!', '日本']);
  });

  test('a groups file that cannot be written leaves the list as it was', async () => {
    const world = desktop({ files: { 'Vantiro/groups.json': '[]' } });
    world.disk.failWrites.set('Vantiro/groups.json', new Error('disk full'));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user } = await renderApp();
    await user.click(library().getByRole('button', { name: 'New group' }));
    await user.type(library().getByRole('textbox', { name: 'Group name' }), 'Team{Enter}');
    await settle();
    expect(log).toHaveBeenCalledWith('Failed to save groups:', expect.any(Error));
    expect(useLibrary.getState().groups).toEqual([]);
    expect(library().queryByRole('button', { name: /^Team/ })).not.toBeInTheDocument();
  });
});

test('the library is listed again when the view changes', async () => {
  const world = desktop({ service: { integrationStatus: async () => reply(200, {}), jobs: async () => reply(200, {}) } });
  const { user } = await renderApp();
  expect(recentTitles()).toEqual([]);
  world.disk.files.set(`${ROOT}/2026-03-01_0900/metadata.json`, new TextEncoder().encode(meta('Retro', '2026-03-01T08:00:00.000Z')));
  world.disk.dirs.add('Vantiro').add('Vantiro/users').add('Vantiro/users/u-1').add(ROOT).add(`${ROOT}/2026-03-01_0900`);
  await user.click(screen.getByRole('button', { name: /Cloud Meetings/ }));
  await settle();
  expect(recentTitles()).toEqual(['Retro']);
});

test('listings asked at the same time run one after another and move each legacy folder once', async () => {
  const box: { disk?: MemoryDisk } = {};
  const world = desktop({
    files: { [`${LEGACY}/2026-03-01_0900/metadata.json`]: meta('Old', '2026-03-01T08:00:00.000Z') },
    commands: { move_dir: mover(box) },
  });
  box.disk = world.disk;
  useAccount.setState({ apiKey: 'key-1', userId: 'u-1' });
  await Promise.all([listLibrary(), listLibrary(), listLibrary()]);
  expect(world.commands.argsOf('move_dir')).toHaveLength(1);
  expect(useLibrary.getState().history.map((e) => e.title)).toEqual(['Old']);
});
