import { act, screen, within } from '@testing-library/preact';
import type { DeckService } from '../../platform/service';
import { bodyFirst, fakeDialogs, fakeOpener, reply } from '../../test/fakes';
import { advance, renderApp, settle } from '../../test/render';
import { desktop } from '../../test/world';
import { useCloud } from './store';

const job = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
  job_id: id,
  topic: `Topic ${id}`,
  source: 'teams',
  status,
  created_at: '2026-03-05T09:12:00Z',
  has_pptx: false,
  ...extra,
});

function connected(teams: boolean, webex = false): DeckService['integrationStatus'] {
  return async (_key, provider) =>
    reply(200, provider === 'teams' ? { connected: teams, email: teams ? 'ana@contoso.com' : '' } : { connected: webex });
}

async function openPanel(service: Partial<DeckService>) {
  const world = desktop({ dirs: ['/home/ana/Documents'], service: { integrationStatus: connected(true), ...service } });
  const app = await renderApp();
  await app.user.click(screen.getByRole('button', { name: /Cloud Meetings/ }));
  await settle();
  return { ...world, ...app };
}

const banner = () => screen.getByRole('status');

describe('the job list', () => {
  test('is asked again every 5 seconds while a job works, and no more once none does', async () => {
    const answers = [[job('a', 'generating')], [job('a', 'generating')], [job('a', 'done', { has_pptx: true })]];
    const jobs = vi.fn(async () => reply(200, { jobs: answers.shift() ?? [] }));
    const { user } = await openPanel({ jobs });
    expect(jobs).toHaveBeenCalledTimes(1);
    expect(screen.getByText('generating')).toHaveClass('pill');

    await advance(4999);
    expect(jobs).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(jobs).toHaveBeenCalledTimes(2);
    await advance(5000);
    expect(jobs).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('button', { name: 'Download' })).toBeInTheDocument();
    await advance(20000);
    expect(jobs).toHaveBeenCalledTimes(3);

    // Leaving the panel stops the timer.
    act(() => useCloud.setState({ jobs: [] }));
    await user.click(screen.getByRole('button', { name: /Settings/ }));
    await settle();
    act(() => useCloud.setState({ jobs: [{ ...job('b', 'pending'), has_pptx: false, error: '' }] }));
    await advance(10000);
    expect(jobs).toHaveBeenCalledTimes(3);
  });

  test('each status is shown its own way; an empty list says how to start', async () => {
    await openPanel({
      jobs: async () =>
        reply(200, {
          jobs: [
            job('a', 'ready'),
            job('b', 'failed', { error: 'Recording not accessible', source: 'webex' }),
            job('c', 'queued', { source: 'zoom' }),
          ],
        }),
    });
    expect(screen.getByText('Ready')).toHaveClass('pill--green');
    expect(screen.getByText('Failed')).toHaveAttribute('title', 'Recording not accessible');
    expect(screen.getByText('queued')).toHaveClass('pill--blue');
    expect(screen.getByText('WEBEX')).toHaveClass('source-tag--webex');
    expect(screen.queryByRole('button', { name: 'Download' })).not.toBeInTheDocument();
  });

  test('downloading a finished deck offers the topic as the file name and says where it went', async () => {
    const save = vi.fn().mockResolvedValueOnce('/home/ana/Documents/q3.pptx').mockResolvedValueOnce(null);
    fakeDialogs({ save });
    const download = vi.fn().mockResolvedValueOnce(reply(200, new Uint8Array([1, 2, 3]))).mockResolvedValueOnce(reply(404, {}));
    const { user, disk } = await openPanel({
      jobs: async () => reply(200, { jobs: [job('j-1', 'done', { has_pptx: true, topic: 'Q3 roadmap / review' })] }),
      downloadJob: download,
    });
    await user.click(screen.getByRole('button', { name: 'Download' }));
    await settle();
    expect(download).toHaveBeenCalledWith('key-1', 'j-1');
    expect(save).toHaveBeenCalledWith({
      defaultName: 'Vantiro_Q3_roadmap___review.pptx',
      filters: [{ name: 'PowerPoint', extensions: ['pptx'] }],
    });
    expect(disk.files.get('/home/ana/Documents/q3.pptx')).toEqual(new Uint8Array([1, 2, 3]));
    expect(banner()).toHaveTextContent('Saved Vantiro_Q3_roadmap___review.pptx');

    await user.click(screen.getByRole('button', { name: 'Download' }));
    await settle();
    expect(banner()).toHaveTextContent('Download failed (404)');
  });

  test('a job id that could change the request path is not asked for', async () => {
    const { user } = await openPanel({
      jobs: async () => reply(200, { jobs: [job('../../credits', 'done', { has_pptx: true })] }),
    });
    await user.click(screen.getByRole('button', { name: 'Download' }));
    await settle();
    expect(banner()).toHaveTextContent('Save failed: unusable job id');
  });
});

describe('connections', () => {
  test('connecting opens the service\'s sign-in page in the browser', async () => {
    const opened: string[] = [];
    fakeOpener({ openUrl: async (url) => void opened.push(url) });
    const init = vi
      .fn()
      .mockResolvedValueOnce(bodyFirst(200, { authorize_url: 'https://login.example.com/authorize?x=1' }))
      .mockResolvedValueOnce(bodyFirst(403, { error: 'Webex is not enabled for this account' }))
      .mockResolvedValueOnce(bodyFirst(200, {}))
      .mockResolvedValueOnce(bodyFirst(200, { authorize_url: 'file:///etc/passwd' }));
    const { user } = await openPanel({ integrationStatus: connected(false), jobs: async () => reply(200, {}), authorizeInit: init });

    await user.click(screen.getByRole('button', { name: 'Connect Teams' }));
    await settle();
    expect(opened).toEqual(['https://login.example.com/authorize?x=1']);
    expect(banner()).toHaveTextContent('Opened Microsoft login in your browser. Complete sign-in there.');

    await user.click(screen.getByRole('button', { name: 'Connect Webex' }));
    await settle();
    expect(init).toHaveBeenLastCalledWith('key-1', 'webex');
    expect(banner()).toHaveTextContent('Webex is not enabled for this account');
    await user.click(screen.getByRole('button', { name: 'Connect Webex' }));
    await settle();
    expect(banner()).toHaveTextContent('Could not start connection');
    await user.click(screen.getByRole('button', { name: 'Connect Teams' }));
    await settle();
    expect(banner()).toHaveTextContent('Failed to open browser: not a web address');
    expect(opened).toHaveLength(1);
  });

  test('disconnecting asks first; a refusal shows nothing and leaves the card connected', async () => {
    const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValue(true);
    fakeDialogs({ confirm });
    const disconnect = vi.fn().mockResolvedValueOnce(reply(500, {})).mockResolvedValueOnce(reply(200, {}));
    let teams = true;
    const { user } = await openPanel({
      integrationStatus: async (key, provider) => connected(teams)(key, provider),
      jobs: async () => reply(200, {}),
      disconnect,
    });
    const card = () => within(screen.getByText('Microsoft Teams').parentElement!);
    expect(card().getByText('ana@contoso.com')).toBeInTheDocument();

    await user.click(card().getByRole('button', { name: 'Disconnect' }));
    expect(confirm).toHaveBeenLastCalledWith('Disconnect Microsoft Teams?');
    expect(disconnect).not.toHaveBeenCalled();
    await user.click(card().getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    expect(card().getByText('Connected')).toBeInTheDocument();

    teams = false;
    await user.click(card().getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(banner()).toHaveTextContent('Teams disconnected.');
    expect(card().getByText('Not connected')).toBeInTheDocument();
  });
});

describe('submitting a recording link', () => {
  test('a provider that is not connected cannot be used, by button or Enter, and the hint names it', async () => {
    const { user } = await openPanel({ jobs: async () => reply(200, {}) });
    await user.selectOptions(screen.getByRole('combobox', { name: 'Provider' }), 'webex');
    await user.type(screen.getByRole('textbox', { name: 'Recording link' }), 'https://webex.example.com/rec/1{Enter}');
    expect(screen.getByText('Connect Webex first to generate slides.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Generate Slides' })).toBeDisabled();
    await settle();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
  });

  test('queues the trimmed link, shows the short job id, empties the field and lists the job', async () => {
    const processLink = vi
      .fn()
      .mockResolvedValueOnce(bodyFirst(200, { job_id: '3f2b9c1e-7a4d-4e8b-9c2d-1a2b3c4d5e6f' }))
      .mockResolvedValueOnce(bodyFirst(400, { error: 'Not a recording link' }))
      .mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const jobs = vi.fn(async () => reply(200, { jobs: [] }));
    const { user } = await openPanel({ jobs, processLink });
    const field = screen.getByRole('textbox', { name: 'Recording link' });
    expect(screen.getByRole('button', { name: 'Generate Slides' })).toBeDisabled();

    await user.type(field, '  https://contoso.sharepoint.com/r1  ');
    await user.click(screen.getByRole('button', { name: 'Generate Slides' }));
    await settle();
    expect(processLink).toHaveBeenCalledWith('key-1', 'teams', 'https://contoso.sharepoint.com/r1');
    expect(banner()).toHaveTextContent("Queued! Job 3f2b9c1e… you'll get an email when ready.");
    expect(field).toHaveValue('');
    expect(jobs).toHaveBeenCalledTimes(2);

    await user.type(field, 'nope{Enter}');
    await settle();
    expect(banner()).toHaveTextContent('Not a recording link');
    expect(field).toHaveValue('nope');
    await user.type(field, '{Enter}');
    await settle();
    expect(banner()).toHaveTextContent('Request failed: Failed to fetch');
    expect(screen.getByRole('button', { name: 'Generate Slides' })).toBeEnabled();
  });
});

describe('Teams recordings', () => {
  test('an expired session says so; refreshing again lists the recordings; one can be submitted', async () => {
    const recordings = vi
      .fn()
      .mockResolvedValueOnce(reply(401, {}))
      .mockResolvedValueOnce(reply(503, {}))
      .mockResolvedValue(
        reply(200, {
          recordings: [
            { id: 'r1', name: 'Quarterly review', web_url: 'https://contoso.sharepoint.com/r1', size_bytes: 734003200, created_at: '' },
            { id: 'r2', name: 'x'.repeat(80), web_url: 'https://contoso.sharepoint.com/r2', size_bytes: 0, created_at: '' },
          ],
        }),
      );
    const submit = vi.fn().mockResolvedValueOnce(reply(200, {})).mockResolvedValueOnce(reply(400, `refused: ${'y'.repeat(300)}`));
    const { user } = await openPanel({ jobs: async () => reply(200, {}), teamsRecordings: recordings, processTeamsItem: submit });
    expect(screen.getByText('No Teams recordings found in your OneDrive.')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: '↻ Refresh' }));
    await settle();
    expect(screen.getByText('Teams session expired. Please reconnect.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '↻ Refresh' }));
    await settle();
    expect(screen.getByText('Failed to load recordings (503)')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '↻ Refresh' }));
    await settle();
    expect(screen.getByText('Quarterly review').closest('li')).toHaveTextContent(/^Quarterly review · 700\.0 MBGenerate$/);

    const [first, second] = screen.getAllByRole('button', { name: 'Generate' });
    await user.click(first!);
    await settle();
    expect(submit).toHaveBeenCalledWith('key-1', 'https://contoso.sharepoint.com/r1', 'r1');
    expect(banner()).toHaveTextContent('Queued: Quarterly review');
    await user.click(second!);
    await settle();
    expect(banner().textContent).toBe(`Submit failed: refused: ${'y'.repeat(191)}×`);
  });

  test('without a Teams connection the list cannot be refreshed', async () => {
    await openPanel({ integrationStatus: connected(false), jobs: async () => reply(200, {}) });
    expect(screen.getByText('Connect Microsoft Teams to see your recordings.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '↻ Refresh' })).toBeDisabled();
  });
});
