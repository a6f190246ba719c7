import { act, fireEvent, screen, within } from '@testing-library/preact';
import { fakeClipboard, fakeDialogs, fakeOpener, reply } from '../../test/fakes';
import { advance, renderApp, settle } from '../../test/render';
import { ROOT, desktop, png, previews, serviceDeck } from '../../test/world';
import { useNavigation } from '../navigation/store';
import { useDeck } from './store';

const FOLDER = '2026-03-05_0907';
const DIR = `${ROOT}/${FOLDER}`;
const META = '{"title":"Weekly sync","date":"2026-03-05T08:07:11.482Z","size":16956,"slides":4}';
const dataUrl = (n: number) => `data:image/png;base64,${Buffer.from(png(n)).toString('base64')}`;

async function openStored(files: Record<string, string | Uint8Array> = {}, service = {}) {
  const world = desktop({
    files: { [`${DIR}/metadata.json`]: META, [`${DIR}/slides.pptx`]: serviceDeck(), ...files },
    dirs: ['/home/ana/Pictures', '/home/ana/Documents'],
    service,
  });
  const app = await renderApp();
  await app.user.click(within(screen.getByRole('region', { name: 'Library' })).getByRole('button', { name: /^Weekly sync/ }));
  await settle();
  return { ...world, ...app };
}

const rows = () => within(screen.getByRole('list', { name: 'Slides' })).getAllByRole('listitem');

describe('opening a stored meeting', () => {
  test('reads the cached pictures up to the first gap and asks the service for none', async () => {
    await openStored({ [`${DIR}/slide_01.png`]: png(1), [`${DIR}/slide_03.png`]: png(3) });
    expect(useNavigation.getState().view).toBe('results');
    expect(useDeck.getState().images).toEqual([dataUrl(1)]);
    expect(screen.getByRole('img', { name: 'Slide 1' })).toBeInTheDocument();

    await act(async () => {
      fireEvent.click(rows()[1]!);
    });
    expect(screen.getByText('Slide 2 of 4')).toBeInTheDocument();
    // Fewer pictures than slides: no picture, and no pending box either.
    expect(screen.queryByRole('img')).not.toBeInTheDocument();
    expect(screen.queryByText('Rendering slide previews...')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Loading...' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save image' })).toBeDisabled();
  });

  test('without a cache the pictures are fetched once and written beside the deck', async () => {
    const render = vi.fn(async () => reply(200, previews(['slide_01.png', 'slide_02.png'])));
    const { disk } = await openStored({}, { pptxToImages: render });
    expect(render).toHaveBeenCalledTimes(1);
    expect(render).toHaveBeenCalledWith('key-1', serviceDeck());
    expect(disk.files.get(`${DIR}/slide_02.png`)).toEqual(png(2));
    expect(useDeck.getState().images).toEqual([dataUrl(1), dataUrl(2)]);
  });

  test('a cache that cannot be read is fetched again', async () => {
    const render = vi.fn(async () => reply(200, previews(['slide_01.png'])));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    // The picture is listed but reading it fails: a folder stands where the file should be.
    await openStored({ [`${DIR}/slide_01.png/x`]: 'x' }, { pptxToImages: render });
    expect(log).toHaveBeenCalledWith('loadCachedImages failed, refetching:', expect.any(Error));
    expect(render).toHaveBeenCalledTimes(1);
    expect(useDeck.getState().images).toEqual([dataUrl(1)]);
  });

  test('a meeting folder without a deck opens nothing', async () => {
    desktop({ files: { [`${DIR}/metadata.json`]: META } });
    const { user } = await renderApp();
    await user.click(screen.getByRole('button', { name: /^Weekly sync/ }));
    await settle();
    expect(useNavigation.getState().view).toBe('home');
  });
});

describe('the results view', () => {
  test('slides, notes, navigation and the summary', async () => {
    const { user } = await openStored({ [`${DIR}/slide_01.png`]: png(1) });
    expect(rows().map((r) => r.textContent)).toEqual(['☐1Q2: Revenue & Costs', '☐2Focus areas', '☐3Screen 1 of 2', '☐4Screen 2 of 2']);
    expect(screen.getByRole('heading', { name: 'Q2: Revenue & Costs' })).toBeInTheDocument();
    expect(screen.getByText('Speaker notes')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '← Prev' })).toBeDisabled();

    await user.click(screen.getByRole('button', { name: 'Next →' }));
    expect(screen.getByText('Slide 2 of 4')).toBeInTheDocument();
    expect(screen.getByText('Focus areas: Revenue, Hiring')).toBeInTheDocument();
    // The service wrote no notes page for this slide.
    expect(screen.queryByText('Speaker notes')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Next →' }));
    await user.click(screen.getByRole('button', { name: 'Next →' }));
    expect(screen.getByRole('button', { name: 'Next →' })).toBeDisabled();

    const summary = screen.getByText('Compatible with').parentElement!.parentElement!;
    expect(summary).toHaveTextContent('Slides4');
    expect(summary).toHaveTextContent('Size0.0MB');
    expect(summary).toHaveTextContent('PP / KN / Slides');
  });

  test('selected slides are copied in slide order; the check box does not move the current slide', async () => {
    let copied = '';
    fakeClipboard({ writeText: async (text) => void (copied = text) });
    const { user } = await openStored({ [`${DIR}/slide_01.png`]: png(1) });
    await user.click(screen.getByRole('button', { name: 'Select slide 3' }));
    await user.click(screen.getByRole('button', { name: 'Select slide 1' }));
    expect(screen.getByText('Slide 1 of 4')).toBeInTheDocument();
    expect(rows()[2]).toHaveTextContent('☑3');

    await user.click(screen.getByRole('button', { name: 'Copy 2 slide(s)' }));
    expect(copied).toBe(
      'Q2: Revenue & Costs\n  • December 15, 2026 · 0:06 recorded\n\nScreen 1 of 2\n  • Shown 0:00–0:02 and 0:04–0:06',
    );
    await user.click(screen.getByRole('button', { name: 'Deselect' }));
    await user.click(screen.getByRole('button', { name: 'Select slide 3' }));
    expect(screen.queryByRole('button', { name: /^Copy \d+ slide/ })).not.toBeInTheDocument();
  });

  test('copy text, copy image, save image and mail the current slide', async () => {
    const calls: unknown[] = [];
    fakeClipboard({
      writeText: async (text) => void calls.push(['text', text]),
      writePng: async (bytes) => void calls.push(['png', bytes]),
    });
    const save = vi.fn().mockResolvedValueOnce('/home/ana/Pictures/one.png').mockResolvedValueOnce(null);
    fakeDialogs({ save });
    fakeOpener({ openUrl: async (url) => void calls.push(['url', url]) });
    const { user, disk } = await openStored({ [`${DIR}/slide_01.png`]: png(1), [`${DIR}/slide_02.png`]: png(2) });
    await user.click(screen.getByRole('button', { name: 'Next →' }));

    await user.click(screen.getByRole('button', { name: 'Copy text' }));
    await user.click(screen.getByRole('button', { name: 'Copy image' }));
    await user.click(screen.getByRole('button', { name: 'Email slide' }));
    expect(calls).toEqual([
      ['text', 'Focus areas\n  • Focus areas: Revenue, Hiring'],
      ['png', png(2)],
      ['url', 'mailto:?subject=Meeting%20Slides%3A%20Focus%20areas&body=Focus%20areas%0A%0A%E2%80%A2%20Focus%20areas%3A%20Revenue%2C%20Hiring%0A%0A---%0AGenerated%20by%20Vantiro'],
    ]);

    await user.click(screen.getByRole('button', { name: 'Save image' }));
    await user.click(screen.getByRole('button', { name: 'Save image' }));
    expect(save).toHaveBeenCalledWith({ defaultName: 'slide_2.png', filters: [{ name: 'Image', extensions: ['png'] }] });
    expect(disk.files.get('/home/ana/Pictures/one.png')).toEqual(png(2));
    expect(save).toHaveBeenCalledTimes(2);
  });

  test('"Download PPTX" offers the dated default name and reads "Saved!" for 3 seconds', async () => {
    const save = vi.fn(async () => '/home/ana/Documents/deck.pptx');
    fakeDialogs({ save });
    const { user, disk } = await openStored({ [`${DIR}/slide_01.png`]: png(1) });
    vi.setSystemTime(new Date(2026, 11, 24, 10, 0));
    await user.click(screen.getByRole('button', { name: 'Download PPTX' }));
    await settle();
    expect(save).toHaveBeenCalledWith({
      defaultName: 'Vantiro_Q2_Revenue_Costs_2026-12-24.pptx',
      filters: [{ name: 'PowerPoint', extensions: ['pptx'] }],
    });
    expect(disk.files.get('/home/ana/Documents/deck.pptx')).toEqual(serviceDeck());
    expect(screen.getByRole('button', { name: 'Saved!' })).toBeInTheDocument();
    await advance(2999);
    expect(screen.getByRole('button', { name: 'Saved!' })).toBeInTheDocument();
    await advance(1);
    expect(screen.getByRole('button', { name: 'Download PPTX' })).toBeInTheDocument();
  });

  test('a failed save fills the error slot', async () => {
    fakeDialogs({ save: async () => '/nowhere/deck.pptx' });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user } = await openStored({ [`${DIR}/slide_01.png`]: png(1) });
    await user.click(screen.getByRole('button', { name: 'Download PPTX' }));
    await settle();
    expect(log).toHaveBeenCalledWith('Save failed:', expect.any(Error));
    expect(useNavigation.getState().errorMessage).toBe('Failed to save file: No such file or directory: /nowhere');
    expect(screen.getByRole('button', { name: 'Download PPTX' })).toBeInTheDocument();
  });

  test('"New deck" goes home and the results view stays empty until a deck is set', async () => {
    const { user } = await openStored({ [`${DIR}/slide_01.png`]: png(1) });
    await user.click(screen.getByRole('button', { name: 'New deck' }));
    await settle();
    expect(useNavigation.getState().view).toBe('home');
    expect(useDeck.getState()).toMatchObject({ deck: null, progress: 0 });
    act(() => useNavigation.setState({ view: 'results' }));
    await settle();
    expect(screen.queryByText('Your slides are ready')).not.toBeInTheDocument();
  });

  test('a deck that cannot be read shows its size card', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openStored({ [`${DIR}/slides.pptx`]: new Uint8Array(1572864), [`${DIR}/slide_01.png`]: png(1) });
    expect(log).toHaveBeenCalledWith('Failed to parse PPTX:', expect.any(Error));
    expect(screen.getByText('1.5MB deck generated')).toBeInTheDocument();
    expect(screen.getByText('Download and open in PowerPoint, Keynote, or Google Slides')).toBeInTheDocument();
    expect(screen.getByText('?')).toBeInTheDocument();
  });
});

describe('the zoom window', () => {
  test('opens on the current slide; arrows move within it, not past the ends; Escape closes', async () => {
    const { user } = await openStored({ [`${DIR}/slide_01.png`]: png(1), [`${DIR}/slide_02.png`]: png(2) });
    await user.click(screen.getByTitle('Click to expand'));
    const zoom = () => within(screen.getByRole('dialog', { name: 'Slide' }));
    expect(zoom().getByText('Slide 1 of 4')).toBeInTheDocument();
    expect(zoom().getByRole('button', { name: 'Previous slide' })).toBeDisabled();

    await user.keyboard('{ArrowLeft}');
    expect(zoom().getByText('Slide 1 of 4')).toBeInTheDocument();
    await user.keyboard('{ArrowRight}');
    expect(zoom().getByRole('img', { name: 'Slide 2' })).toBeInTheDocument();
    await user.keyboard('{ArrowRight}{ArrowRight}');
    // Without a picture: a card with the title and texts.
    expect(zoom().getByRole('heading', { name: 'Screen 2 of 2' })).toBeInTheDocument();
    expect(zoom().getByRole('button', { name: 'Next slide' })).toBeDisabled();
    await user.keyboard('{ArrowRight}');
    expect(zoom().getByText('Slide 4 of 4')).toBeInTheDocument();

    // Moving in the zoom window leaves the results view on its slide.
    expect(useDeck.getState().current).toBe(0);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.keyboard('{ArrowRight}');
    expect(screen.getByText('Slide 1 of 4')).toBeInTheDocument();
  });

  test('pressing the layer closes it; pressing its content does not', async () => {
    const { user } = await openStored({ [`${DIR}/slide_01.png`]: png(1) });
    await user.click(screen.getByTitle('Click to expand'));
    const layer = screen.getByRole('dialog', { name: 'Slide' });
    await user.click(within(layer).getByRole('img', { name: 'Slide 1' }));
    expect(screen.getByRole('dialog', { name: 'Slide' })).toBeInTheDocument();
    await user.click(layer);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(screen.getByTitle('Click to expand'));
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
