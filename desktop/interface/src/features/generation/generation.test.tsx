import { act, fireEvent, screen, within } from '@testing-library/preact';
import type { DeckService, Reply } from '../../platform/service';
import { noLevels, reply } from '../../test/fakes';
import { advance, deferred, renderApp, settle } from '../../test/render';
import { ROOT, desktop, png, previews, serviceDeck } from '../../test/world';
import { makeZip } from '../../test/zip';
import { useDeck } from '../deck/store';
import { useNavigation } from '../navigation/store';
import { initialSettings, useSettings } from '../settings/store';
import { showView } from '../navigation/store';
import { setUploadFile, updateContext, useGeneration } from './store';

const NOW = new Date(2026, 2, 5, 9, 7, 11, 482);
const FOLDER = '2026-03-05_0907';

function chooseRecording() {
  act(() => {
    setUploadFile({ name: 'standup.mp4', size: 3 * 1024 * 1024, type: 'video/mp4', data: new Blob(['mp4'], { type: 'video/mp4' }) });
    showView('configure');
  });
}

async function start(service: Partial<DeckService>, files?: Record<string, string | Uint8Array>) {
  const world = desktop({ service, ...(files ? { files } : {}) });
  const app = await renderApp();
  vi.setSystemTime(NOW);
  chooseRecording();
  return { ...world, ...app };
}

const overlay = () => within(screen.getByRole('dialog', { name: 'Generating slides' }));

describe('generating a deck', () => {
  test('uploads, runs the progress script, reads, saves and caches the deck, then shows the results', async () => {
    const answer = deferred<Reply>();
    const sent: FormData[] = [];
    const { disk, user } = await start({
      videoToPptx: (key, form) => {
        expect(key).toBe('key-1');
        sent.push(form);
        return answer.promise;
      },
      // Names that are not plain "slide_NN.png" never reach the meeting folder.
      pptxToImages: async () =>
        reply(200, previews(['slide_01.png', 'slide_02.png', '../../escape.png', 'sub/slide_09.png', 'thumb.png', 'slide_03.png', 'slide_04.png'])),
    });
    act(() => updateContext({ title: '  Weekly sync ', role: 'sales' }));

    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    expect(useNavigation.getState().view).toBe('processing');
    expect(overlay().getByText('5%')).toBeInTheDocument();
    expect(overlay().getByRole('status')).toHaveTextContent('Uploading recording...');
    expect(sent[0]?.get('slide_hints')).toBe(
      'Meeting title:   Weekly sync \nGenerate slides for a sales. Focus content on their perspective.',
    );

    await advance(8000);
    expect(overlay().getByText('10%')).toBeInTheDocument();
    await advance(8000);
    expect(overlay().getByText('30%')).toBeInTheDocument();
    expect(overlay().getByRole('status')).toHaveTextContent('Transcribing audio...');
    await advance(44000);
    expect(overlay().getByText('95%')).toBeInTheDocument();
    expect(overlay().getByRole('status')).toHaveTextContent('Finalizing deck...');
    await advance(16000);
    expect(overlay().getByText('95%')).toBeInTheDocument();

    const deck = serviceDeck();
    vi.setSystemTime(NOW);
    answer.resolve(reply(200, deck));
    await settle();

    expect(useNavigation.getState().view).toBe('results');
    expect(useDeck.getState()).toMatchObject({ progress: 100, progressMessage: 'Done!' });
    expect(screen.getByRole('heading', { name: 'Your slides are ready' })).toBeInTheDocument();
    const slides = within(screen.getByRole('list', { name: 'Slides' })).getAllByRole('listitem');
    expect(slides.map((s) => s.textContent)).toEqual([
      '☐1Q2: Revenue & Costs',
      '☐2Focus areas',
      '☐3Screen 1 of 2',
      '☐4Screen 2 of 2',
    ]);
    expect(screen.getByRole('img', { name: 'Slide 1' })).toHaveAttribute('src', `data:image/png;base64,${Buffer.from(png(1)).toString('base64')}`);
    expect(screen.getByText('Deck made from a 0:06 recording with 2 distinct screens.')).toBeInTheDocument();

    const dir = `${ROOT}/${FOLDER}`;
    expect(disk.tree(ROOT)).toEqual([
      dir,
      `${dir}/metadata.json`,
      `${dir}/slide_01.png`,
      `${dir}/slide_02.png`,
      `${dir}/slide_03.png`,
      `${dir}/slide_04.png`,
      `${dir}/slides.pptx`,
    ]);
    expect(disk.files.get(`${dir}/slides.pptx`)).toEqual(deck);
    expect(disk.text(`${dir}/metadata.json`)).toBe(
      `{\n  "title": "Weekly sync",\n  "date": "${NOW.toISOString()}",\n  "size": ${deck.byteLength},\n  "slides": 4\n}`,
    );
    expect([...disk.files.keys()].some((p) => p.includes('escape') || p.includes('thumb'))).toBe(false);
    // The new meeting is listed in the sidebar at once.
    expect(within(screen.getByRole('region', { name: 'Library' })).getByText('Weekly sync')).toBeInTheDocument();
  });

  test('a second deck in the same minute gets its own folder; the title falls back to the first slide', async () => {
    const { disk, user } = await start({
      videoToPptx: async () => reply(200, serviceDeck()),
      pptxToImages: async () => reply(200, previews(['slide_01.png'])),
    });
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();
    chooseRecording();
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();

    expect(useNavigation.getState().view).toBe('results');
    expect(disk.tree(ROOT).filter((p) => p.endsWith('metadata.json'))).toEqual([
      `${ROOT}/${FOLDER}-2/metadata.json`,
      `${ROOT}/${FOLDER}/metadata.json`,
    ]);
    expect(JSON.parse(disk.text(`${ROOT}/${FOLDER}-2/metadata.json`)).title).toBe('Q2: Revenue & Costs');
  });

  test('a deck without slides, made without a meeting title, is listed as "Meeting Slides"', async () => {
    const { disk, user } = await start({
      videoToPptx: async () => reply(200, makeZip({ '[Content_Types].xml': '<Types/>' })),
      pptxToImages: async () => reply(200, previews([])),
    });
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();

    expect(JSON.parse(disk.text(`${ROOT}/${FOLDER}/metadata.json`))).toMatchObject({ title: 'Meeting Slides', slides: 0 });
    expect(within(screen.getByRole('region', { name: 'Library' })).getByText('Meeting Slides')).toBeInTheDocument();
  });

  test.each<[string, () => Promise<Reply>, string]>([
    ['a failure status', async () => reply(502, { error: 'upstream' }), 'Server error: 502'],
    ['no connection', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['a failure without a message', () => Promise.reject(new Error('')), 'Something went wrong'],
  ])('%s goes back to the configure view with its message; the script stops', async (_name, answer, message) => {
    const { user } = await start({ videoToPptx: answer });
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();

    expect(useNavigation.getState().view).toBe('configure');
    expect(screen.getByRole('alert')).toHaveTextContent(message);
    const progress = useDeck.getState().progress;
    await advance(16000);
    expect(useDeck.getState().progress).toBe(progress);
    // The file is still there: the user can try again at once.
    expect(screen.getByText('standup.mp4 (3.0MB)')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Generate slides' })).toBeEnabled();
  });

  test('pictures that cannot be fetched leave the results view usable, with the pending box', async () => {
    const { user, disk } = await start({
      videoToPptx: async () => reply(200, serviceDeck()),
      pptxToImages: async () => reply(500, { error: 'render failed' }),
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();
    expect(useNavigation.getState().view).toBe('results');
    expect(screen.getByText('Rendering slide previews...')).toBeInTheDocument();
    expect(log).toHaveBeenCalledWith('pptx-to-images failed:', 500);
    expect(disk.files.has(`${ROOT}/${FOLDER}/slides.pptx`)).toBe(true);
  });
});

test('a deck that cannot be saved is still shown, with pictures that are not cached', async () => {
  const render = vi.fn(async () => reply(200, previews(['slide_01.png'])));
  const { disk, user } = await start({ videoToPptx: async () => reply(200, serviceDeck()), pptxToImages: render });
  disk.failWrites.set(`${ROOT}/${FOLDER}/slides.pptx`, new Error('No space left on device'));
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  await user.click(screen.getByRole('button', { name: 'Generate slides' }));
  await settle();
  expect(log).toHaveBeenCalledWith('Auto-save failed:', expect.any(Error));
  expect(useNavigation.getState().view).toBe('results');
  expect(render).toHaveBeenCalledTimes(1);
  expect(useDeck.getState().images).toHaveLength(1);
  expect(disk.files.has(`${ROOT}/${FOLDER}/slide_01.png`)).toBe(false);
});

describe('starting a generation', () => {
  test('the chosen options go into the request', async () => {
    const sent: FormData[] = [];
    const { user } = await start({ videoToPptx: async (_key, form) => (sent.push(form), reply(500, {})) });
    await user.click(within(screen.getByRole('group', { name: 'Style' })).getByRole('button', { name: 'Minimal' }));
    await user.click(within(screen.getByRole('group', { name: 'Content density' })).getByRole('button', { name: 'Detailed' }));
    await user.click(screen.getByRole('checkbox', { name: 'Speaker notes' }));
    fireEvent.input(screen.getByRole('slider'), { target: { value: '17' } });
    expect(screen.getByText('Max slides: 17')).toBeInTheDocument();
    expect(within(screen.getByRole('group', { name: 'Style' })).getByRole('button', { name: 'Minimal' })).toHaveAttribute('aria-pressed', 'true');

    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    await settle();
    expect(sent[0]?.get('style')).toBe('minimal');
    expect(sent[0]?.get('content_density')).toBe('detailed');
    expect(sent[0]?.get('speaker_notes')).toBe('false');
    expect(sent[0]?.get('max_slides')).toBe('17');
  });

  test('a finished recording starts a generation 100 ms after the configure view opens', async () => {
    const upload = vi.fn(() => new Promise<Reply>(() => {}));
    const world = desktop({
      service: { videoToPptxFromDisk: upload },
      commands: {
        get_recording_levels: noLevels,
        start_recording_capture: ({ filename }) => `/home/ana/Vantiro/recordings/${filename}`,
        start_recording: () => null,
        stop_recording: () => null,
        stop_recording_capture: () => '/home/ana/Vantiro/recordings/rec.mp4',
      },
      files: { 'Vantiro/recordings/rec.mp4': new Uint8Array(10) },
    });
    const { user } = await renderApp();
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await settle();
    await user.click(screen.getByRole('button', { name: /^Stop/ }));
    await settle();
    expect(useNavigation.getState().view).toBe('configure');
    expect(upload).not.toHaveBeenCalled();
    await advance(100);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(useNavigation.getState().view).toBe('processing');
    expect(world.commands.names()).toContain('stop_recording_capture');
  });
});

describe('one generation at a time', () => {
  test('a recording that finishes during a generation waits for it, then gets its own generation and progress', async () => {
    const answers: Array<ReturnType<typeof deferred<Reply>>> = [];
    const uploads: string[] = [];
    const meeting = { apps: [] as string[] };
    let stops = 0;
    desktop({
      service: {
        videoToPptxFromDisk: (_key, form) => {
          uploads.push(form.name);
          answers.push(deferred<Reply>());
          return answers.at(-1)!.promise;
        },
      },
      commands: {
        detect_meeting_apps: () => [...meeting.apps],
        get_recording_levels: noLevels,
        start_recording_capture: () => '/home/ana/Vantiro/recordings/started.mp4',
        start_recording: () => null,
        stop_recording: () => null,
        stop_recording_capture: () => `/home/ana/Vantiro/recordings/rec-${(stops += 1)}.mp4`,
      },
      files: {
        'Vantiro/recordings/rec-1.mp4': new Uint8Array(1024 * 1024),
        'Vantiro/recordings/rec-2.mp4': new Uint8Array(2 * 1024 * 1024),
      },
    });
    useSettings.setState({ settings: { ...initialSettings(), auto_record: true } });
    await renderApp();
    const meetingFor = async (app: string) => {
      meeting.apps = [app];
      await advance(5000);
      meeting.apps = [];
      await advance(5000);
    };

    await meetingFor('Zoom');
    await advance(100);
    expect(uploads).toEqual(['rec-1.mp4']);
    await advance(8000);
    expect(overlay().getByText('10%')).toBeInTheDocument();

    // A second meeting is recorded and ends under the overlay.
    await meetingFor('Microsoft Teams');
    expect(stops).toBe(2);
    await advance(100);
    expect(uploads).toEqual(['rec-1.mp4']);
    expect(useNavigation.getState().view).toBe('processing');
    expect(useGeneration.getState().uploadFile?.name).toBe('rec-1.mp4');
    expect(overlay().getByText('30%')).toBeInTheDocument();
    expect(overlay().getByRole('status')).toHaveTextContent('Transcribing audio...');

    // The first one fails; its message does not show under the second file's name.
    answers[0]!.resolve(reply(502, {}));
    await settle();
    expect(useGeneration.getState().uploadFile?.name).toBe('rec-2.mp4');
    expect(screen.getByText('rec-2.mp4 (2.0MB)')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(uploads).toEqual(['rec-1.mp4']);

    await advance(100);
    expect(uploads).toEqual(['rec-1.mp4', 'rec-2.mp4']);
    expect(overlay().getByText('5%')).toBeInTheDocument();
    expect(overlay().getByRole('status')).toHaveTextContent('Uploading recording...');
    await advance(8000);
    expect(overlay().getByText('10%')).toBeInTheDocument();

    answers[1]!.resolve(reply(500, {}));
    await settle();
    expect(screen.getByText('rec-2.mp4 (2.0MB)')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Server error: 500');
    await advance(16000);
    expect(uploads).toHaveLength(2);
  });
});

describe('the meeting context form', () => {
  test('focus areas: Enter or "Add" adds the trimmed text once; "×" removes it', async () => {
    desktop();
    const { user } = await renderApp();
    const input = screen.getByRole('textbox', { name: 'Focus areas' });
    await user.type(input, ' Revenue {Enter}');
    await user.type(input, 'Revenue');
    await user.click(screen.getByRole('button', { name: 'Add' }));
    expect(input).toHaveValue('Revenue');
    await user.clear(input);
    await user.type(input, 'revenue{Enter}');
    await user.type(input, '   {Enter}');
    const tags = () => screen.queryAllByRole('button', { name: /^Remove / }).map((b) => b.getAttribute('aria-label'));
    expect(tags()).toEqual(['Remove Revenue', 'Remove revenue']);
    await user.click(screen.getByRole('button', { name: 'Remove Revenue' }));
    expect(tags()).toEqual(['Remove revenue']);
  });

  test('the previous-meeting list reads the chosen meeting\'s action items', async () => {
    const dir = `${ROOT}/2026-03-01_1000`;
    desktop({
      files: {
        [`${dir}/metadata.json`]: '{"title":"Kickoff","date":"2026-03-01T09:00:00.000Z","size":1,"slides":1}',
        [`${dir}/slides.pptx`]: makeZip({
          'ppt/slides/slide1.xml': '<a:t>Kickoff</a:t>',
          'ppt/slides/slide2.xml': '<a:t>Action Items</a:t><a:t>Ana: book the room</a:t><a:t>Ben: send the notes</a:t>',
        }),
        [`${ROOT}/2026-03-02_1000/metadata.json`]: '{"title":"Retro","date":"2026-03-02T09:00:00.000Z","size":1,"slides":1}',
        [`${ROOT}/2026-03-02_1000/slides.pptx`]: serviceDeck(),
      },
    });
    const { user } = await renderApp();
    expect(screen.queryByText('Select previous meeting')).not.toBeInTheDocument();
    await user.click(screen.getByRole('checkbox', { name: 'Include progress on previous action items' }));
    expect(screen.getByText('Select previous meeting')).toBeInTheDocument();

    const box = within(screen.getByRole('group', { name: 'Previous meeting' }));
    await user.click(box.getByRole('button', { name: /^Kickoff/ }));
    await settle();
    expect(box.getByText('Previous action items found:')).toBeInTheDocument();
    expect(box.getByText('Ana: book the room Ben: send the notes')).toBeInTheDocument();
    expect(useGeneration.getState().context.previousActions).toBe('Ana: book the room\nBen: send the notes');
    expect(box.getByRole('button', { name: /^Kickoff/ })).toHaveAttribute('aria-pressed', 'true');

    // The service's deck speaks of no actions, next steps or follow-ups.
    await user.click(box.getByRole('button', { name: /^Retro/ }));
    await settle();
    expect(box.getByText('No action items found from this meeting.')).toBeInTheDocument();
  });

  test('with an empty library the selector says so', async () => {
    desktop();
    const { user } = await renderApp();
    await user.click(screen.getByRole('checkbox', { name: 'Include progress on previous action items' }));
    expect(screen.getByText('No previous meetings found. Generate your first deck to build history.')).toBeInTheDocument();
  });
});
