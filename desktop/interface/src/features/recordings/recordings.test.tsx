import { act, screen, within } from '@testing-library/preact';
import type { FileService } from '../../platform/shell';
import { fakeDialogs, fakeFs, noLevels, reply } from '../../test/fakes';
import { complete, cutOff, ftyp, moov, padded } from '../../test/mp4';
import { advance, deferred, renderApp, settle } from '../../test/render';
import { ROOT, desktop, previews, serviceDeck } from '../../test/world';
import { takeDroppedFile } from '../recording/actions';
import { useNavigation } from '../navigation/store';
import { useGeneration } from '../generation/store';
import { refreshRecordings } from './actions';

const REC = 'Vantiro/recordings';
const HOME = '/home/ana';
const MIB = 1024 * 1024;
const OLDER = 1772697600000; // 2026-03-05 08:00 UTC
const NEWER = OLDER + 3600_000;
const SAVED = OLDER - 3600_000;
const BIG = OLDER + 1800_000;
const name = (ms: number) => `vantiro_rec_${ms}.mp4`;

const when = (ms: number) => new Date(ms).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
const meta = (extra: string) =>
  `{\n  "title": "Standup",\n  "date": "2026-03-05T07:00:00.000Z",\n  "size": 100,\n  "slides": 3${extra}\n}`;

/** 1.5 MiB in all: a complete 3.5-second recording and a free box. */
const finished = padded(complete, 1.5 * MIB - complete.byteLength - 8);
/** 9 MiB: more than the page reads of any file, measured all the same. */
const long = padded(complete, 9 * MIB - complete.byteLength - 8);

const recordingsList = () => screen.queryByRole('list', { name: 'Recordings' });
const rows = () => (recordingsList() ? within(recordingsList()!).getAllByRole('listitem') : []);
const row = (ms: number) => within(screen.getByRole('listitem', { name: when(ms) }));

function world(files: Record<string, string | Uint8Array> = {}, options: Parameters<typeof desktop>[0] = {}) {
  const w = desktop({
    files: {
      [`${REC}/${name(OLDER)}`]: cutOff,
      [`${REC}/${name(NEWER)}`]: finished,
      [`${REC}/${name(SAVED)}`]: complete,
      [`${REC}/${name(BIG)}`]: long,
      [`${REC}/notes.txt`]: 'not a recording',
      [`${REC}/vantiro_rec_1.mp4/inner`]: 'a folder, not a recording',
      [`${ROOT}/2026-03-05_0700/metadata.json`]: meta(`,\n  "recording_file": "${name(SAVED)}"`),
      ...files,
    },
    ...options,
  });
  const heads: Array<{ path: string; maxBytes: number }> = [];
  const readHead: FileService['readHead'] = (path, maxBytes) => {
    heads.push({ path, maxBytes });
    return w.disk.handlers.readHead!(path, maxBytes);
  };
  const skims: string[] = [];
  const mp4Boxes: FileService['mp4Boxes'] = (path) => {
    skims.push(path);
    return w.disk.handlers.mp4Boxes!(path);
  };
  fakeFs({ ...w.disk.handlers, readHead, mp4Boxes });
  return { ...w, heads, skims };
}

describe('the recordings list', () => {
  test('lists recordings no deck was made from, newest first, with date, length and size', async () => {
    const { heads, skims } = world();
    await renderApp();
    expect(rows().map((r) => r.getAttribute('aria-label'))).toEqual([when(NEWER), when(BIG), when(OLDER)]);
    expect(row(NEWER).getByText(when(NEWER))).toBeInTheDocument();
    expect(row(NEWER).getByTitle('Length')).toHaveTextContent('00:04');
    expect(row(NEWER).getByTitle('Size')).toHaveTextContent('1.5 MB');
    // Cut off inside its second fragment: it plays to the end of the first.
    expect(row(OLDER).getByTitle('Length')).toHaveTextContent('00:02');
    expect(row(OLDER).getByTitle('Size')).toHaveTextContent('0.0 MB');
    // A long file gets its length too, from its boxes; no recording is read itself.
    expect(row(BIG).getByTitle('Length')).toHaveTextContent('00:04');
    expect(row(BIG).getByTitle('Size')).toHaveTextContent('9.0 MB');
    expect(heads).toEqual([]);
    expect(skims).toEqual(expect.arrayContaining([name(BIG), name(NEWER), name(OLDER)].map((n) => `${REC}/${n}`)));
    expect(new Set(skims).size).toBe(skims.length);
    // What has been measured is not asked for again.
    const asked = skims.length;
    await act(() => refreshRecordings());
    expect(skims).toHaveLength(asked);
  });

  test('without a recordings folder there is no section', async () => {
    desktop();
    await renderApp();
    expect(screen.queryByText('Recordings')).not.toBeInTheDocument();
  });

  test('"Make slides" makes the recording the upload file and opens the configure view', async () => {
    world();
    const { user } = await renderApp();
    await user.click(row(NEWER).getByRole('button', { name: 'Make slides' }));
    await settle();
    expect(useNavigation.getState().view).toBe('configure');
    expect(screen.getByText(`${name(NEWER)} (1.5MB)`)).toBeInTheDocument();
    expect(useGeneration.getState().uploadFile).toMatchObject({
      name: name(NEWER),
      size: 1.5 * MIB,
      type: 'video/mp4',
      recording: name(NEWER),
      // Sent from disk by the desktop: the page does not read it.
      path: `${REC}/${name(NEWER)}`,
    });
    expect(useGeneration.getState().uploadFile?.data).toBeUndefined();
  });

  test('"Delete" asks first, then removes the file and the row', async () => {
    const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { disk } = world();
    fakeDialogs({ confirm });
    const { user } = await renderApp();

    await user.click(row(OLDER).getByRole('button', { name: 'Delete' }));
    await settle();
    expect(confirm).toHaveBeenLastCalledWith(`Delete recording '${when(OLDER)}'? No slides have been made from it.`);
    expect(disk.files.has(`${REC}/${name(OLDER)}`)).toBe(true);
    expect(rows()).toHaveLength(3);

    await user.click(row(OLDER).getByRole('button', { name: 'Delete' }));
    await settle();
    expect(disk.files.has(`${REC}/${name(OLDER)}`)).toBe(false);
    expect(rows().map((r) => r.getAttribute('aria-label'))).toEqual([when(NEWER), when(BIG)]);
    // The meetings' own list is untouched.
    expect(screen.getByText('Standup')).toBeInTheDocument();
  });

  test('a deck saved from a listed recording names it last in its metadata, and the recording leaves the list', async () => {
    const { disk } = world({}, { service: { videoToPptxFromDisk: async () => reply(200, serviceDeck()), pptxToImages: async () => reply(200, previews([])) } });
    const { user } = await renderApp();
    await user.click(row(NEWER).getByRole('button', { name: 'Make slides' }));
    await settle();
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();
    expect(useNavigation.getState().view).toBe('results');

    const saved = [...disk.files.keys()].filter((p) => p.startsWith(`${ROOT}/`) && p.endsWith('/metadata.json') && !p.includes('2026-03-05_0700'));
    expect(saved).toHaveLength(1);
    const metadata: Record<string, unknown> = JSON.parse(disk.text(saved[0]!));
    expect(Object.keys(metadata)).toEqual(['title', 'date', 'size', 'slides', 'recording_file']);
    expect(metadata.recording_file).toBe(name(NEWER));
    expect(rows().map((r) => r.getAttribute('aria-label'))).toEqual([when(BIG), when(OLDER)]);
    // The recording itself stays on disk until the user deletes it.
    expect(disk.files.has(`${REC}/${name(NEWER)}`)).toBe(true);
  });

  test('a file dropped from elsewhere makes a deck without a recording key', async () => {
    const { disk } = desktop({ service: { videoToPptx: async () => reply(200, serviceDeck()), pptxToImages: async () => reply(200, previews([])) } });
    const { user } = await renderApp();
    act(() => takeDroppedFile(new File([new Uint8Array(10)], name(NEWER), { type: 'video/mp4' })));
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();
    const saved = [...disk.files.keys()].filter((p) => p.endsWith('/metadata.json'));
    expect(Object.keys(JSON.parse(disk.text(saved[0]!)))).toEqual(['title', 'date', 'size', 'slides']);
  });

  test('a file the service refuses stays listed, and the message says so', async () => {
    world({}, { service: { videoToPptxFromDisk: async () => reply(422, { detail: 'no audio or video stream' }) } });
    const { user } = await renderApp();
    await user.click(row(NEWER).getByRole('button', { name: 'Make slides' }));
    await settle();
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();
    expect(useNavigation.getState().view).toBe('configure');
    expect(screen.getByRole('alert')).toHaveTextContent('Server error: 422');
    expect(rows().map((r) => r.getAttribute('aria-label'))).toEqual([when(NEWER), when(BIG), when(OLDER)]);
  });
});

describe('the recording being written', () => {
  test('is not listed while it starts or runs; it is listed once it ends, and leaves when its deck is saved', async () => {
    const started = deferred<string>();
    let writing = '';
    const generated = deferred<ReturnType<typeof reply>>();
    const box: { disk?: ReturnType<typeof world>['disk'] } = {};
    const w = world(
      {},
      {
        commands: {
          get_recording_levels: noLevels,
          start_recording_capture: ({ filename }) => {
            writing = filename;
            // The recorder creates its file as soon as it starts.
            box.disk!.files.set(`${REC}/${filename}`, new Uint8Array([...ftyp, ...moov()]));
            return started.promise;
          },
          start_recording: () => null,
          stop_recording: () => null,
          stop_recording_capture: () => {
            box.disk!.files.set(`${REC}/${writing}`, complete);
            return `${HOME}/${REC}/${writing}`;
          },
        },
        service: { videoToPptxFromDisk: () => generated.promise, pptxToImages: async () => reply(200, previews([])) },
      },
    );
    box.disk = w.disk;
    const { user } = await renderApp();
    vi.setSystemTime(NEWER + 60_000);
    const listed = () => rows().map((r) => r.getAttribute('aria-label'));
    const before = [when(NEWER), when(BIG), when(OLDER)];

    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await act(() => refreshRecordings());
    expect(writing).toBe(name(NEWER + 60_000));
    expect(listed()).toEqual(before);

    started.resolve(`${HOME}/${REC}/${writing}`);
    await settle();
    await act(() => refreshRecordings());
    expect(listed()).toEqual(before);

    await user.click(screen.getByRole('button', { name: /^Stop/ }));
    await settle();
    expect(listed()).toEqual([when(NEWER + 60_000), ...before]);
    expect(row(NEWER + 60_000).getByTitle('Length')).toHaveTextContent('00:04');

    // The finished recording's generation starts by itself; its deck names it.
    await advance(100);
    generated.resolve(reply(200, serviceDeck()));
    await settle();
    expect(useNavigation.getState().view).toBe('results');
    expect(listed()).toEqual(before);
  });
});
