// Development only: stands in for the desktop shell and the deck service so that the
// built page can be looked at in a plain browser. Never part of the build.
// Scene from the query string:
//   ?signedin=1&detected=Zoom,Slack%20Huddle  signed in, with detected meeting apps
//   &library=1     a few meetings and two groups in the library (one expanded)
//   &cloud=1       Teams connected, with recordings and jobs
//   &slow=1        the deck service never answers a generation (the overlay stays)
//   &silent=N      while recording, the microphone has been silent N seconds longer
//                  (the library's "Recordings" gets two left-over recordings with &library=1)
//   &click=A|B|C   presses buttons (or labels) one after another: by text, or @title
(function () {
  const params = new URLSearchParams(location.search);
  const signedIn = params.get('signedin') === '1';
  const detected = (params.get('detected') || '').split(',').filter(Boolean);
  const withLibrary = params.get('library') === '1';
  const withCloud = params.get('cloud') === '1';
  const slow = params.get('slow') === '1';
  const silentBefore = Number(params.get('silent') || '0');
  let recordingSince = Date.now();
  const leftOver = withLibrary ? ['vantiro_rec_1772784000000.mp4', 'vantiro_rec_1772701200000.mp4'] : [];
  const serviceUrl = 'http://fake-service.invalid';
  const userId = 'u-4f9c2a7d11';
  const root = `Vantiro/users/${userId}/meetings`;
  const json = (value, status = 200) =>
    new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
  // Like the desktop shell, byte answers say their length.
  const bytes = (value) =>
    new Response(value, {
      status: 200,
      headers: { 'Content-Type': 'application/octet-stream', 'Content-Length': String(value.byteLength) },
    });

  // The deck: slide XML by entry name, with a notes page for the second slide.
  const run = (t) => `<a:r><a:t>${t}</a:t></a:r>`;
  const slides = [
    ['Q2 Revenue Review', 'Revenue up 18% quarter on quarter', 'EMEA pipeline doubled since March', 'Churn steady at 2.1%'],
    ['Pipeline by region', 'North America: 4.2M', 'EMEA: 2.9M', 'APAC: 1.1M'],
    ['Hiring plan', 'Six engineers by August', 'Two account executives in EMEA'],
    ['Action items', 'Sarah to send the revised forecast by Friday', 'Mike to review the onboarding funnel'],
  ];
  const deckEntries = {};
  slides.forEach((texts, i) => {
    deckEntries[`ppt/slides/slide${i + 1}.xml`] = `<p:sld>${texts.map(run).join('')}</p:sld>`;
  });
  deckEntries['ppt/notesSlides/notesSlide2.xml'] = `<p:notes>${run('Mention the EMEA partner deal first.')}${run('2')}</p:notes>`;

  const palette = ['#1e3a8a', '#0f766e', '#7c2d12', '#4c1d95'];
  function slidePng(i) {
    const canvas = document.createElement('canvas');
    canvas.width = 960;
    canvas.height = 540;
    const g = canvas.getContext('2d');
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, 960, 540);
    g.fillStyle = palette[i % palette.length];
    g.fillRect(0, 0, 960, 120);
    g.fillStyle = '#ffffff';
    g.font = 'bold 44px sans-serif';
    g.fillText(slides[i][0], 48, 78);
    g.fillStyle = '#334155';
    g.font = '28px sans-serif';
    slides[i].slice(1).forEach((t, j) => g.fillText('•  ' + t, 64, 200 + j * 60));
    const data = atob(canvas.toDataURL('image/png').split(',')[1]);
    return Uint8Array.from(data, (c) => c.charCodeAt(0));
  }
  const imageEntries = slides.map((_, i) => `slide_${String(i + 1).padStart(2, '0')}.png`);

  // ZIP handles: 1 is a deck, 2 a preview archive (told apart by their first byte).
  const DECK = new Uint8Array([80, 75, 1]);
  const IMAGES = new Uint8Array([80, 75, 2]);
  const archives = { 1: Object.keys(deckEntries), 2: imageEntries };

  const meetings = withLibrary
    ? [
        ['2026-03-05_0907', 'Q2 Revenue Review', '2026-03-05T08:07:11.482Z'],
        ['2026-03-04_1530', 'Design sync: onboarding', '2026-03-04T14:30:00.000Z'],
        ['2026-03-03_1000', 'Weekly engineering standup', '2026-03-03T09:00:00.000Z'],
        ['2026-03-02_1615', 'Customer call: Northwind', '2026-03-02T15:15:00.000Z'],
        ['2026-02-27_1100', 'Board prep', '2026-02-27T10:00:00.000Z'],
      ]
    : [];
  const groups = withLibrary
    ? [
        { name: 'Customers', folder: 'customers', meetings: ['2026-03-02_1615'] },
        { name: 'Q2 Planning & Review', folder: 'q2_planning_review', meetings: [] },
      ]
    : [];

  function fsExists(path) {
    if (path === 'Vantiro/groups.json') return withLibrary;
    if (path === root) return withLibrary;
    if (path === 'Vantiro/recordings') return leftOver.length > 0;
    const m = path.match(/^Vantiro\/users\/[^/]+\/meetings\/([^/]+)(?:\/(.+))?$/);
    if (!m) return false;
    const known = meetings.some((x) => x[0] === m[1]);
    if (!m[2]) return known;
    if (m[2] === 'metadata.json' || m[2] === 'slides.pptx') return known;
    if (/^slide_0[1-4]\.png$/.test(m[2])) return known && m[1] === meetings[0][0];
    return false;
  }
  function fsReadText(path) {
    if (path === 'Vantiro/groups.json') return JSON.stringify(groups, null, 2);
    const m = path.match(/meetings\/([^/]+)\/metadata\.json$/);
    const meeting = m && meetings.find((x) => x[0] === m[1]);
    if (meeting) return JSON.stringify({ title: meeting[1], date: meeting[2], size: 182734, slides: 4 }, null, 2);
    throw new Error('no such file');
  }

  const commands = {
    get_api_key: () => (signedIn ? 'dev-key' : null),
    detect_meeting_apps: () => detected,
    start_recording_capture: (a) => {
      recordingSince = Date.now();
      return '/home/dev/Vantiro/recordings/' + a.filename;
    },
    // A system sound that moves, and a microphone without data.
    get_recording_levels: () => {
      const seconds = Math.floor((Date.now() - recordingSince) / 1000);
      return {
        system: -14 - 10 * Math.abs(Math.sin(Date.now() / 400)),
        microphone: null,
        seconds_silent: { system: 0, microphone: seconds + silentBefore },
      };
    },
    stop_recording_capture: () => '',
    move_dir: () => null,
  };
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    const body = () => (init && typeof init.body === 'string' ? JSON.parse(init.body) : {});
    if (url.startsWith('/__ipc/invoke/')) {
      const name = url.slice('/__ipc/invoke/'.length);
      return json(commands[name] ? commands[name](body()) : null);
    }
    if (url === '/__ipc/fs/home') return json('/home/dev');
    if (url === '/__ipc/fs/exists') return json(fsExists(body().path));
    if (url === '/__ipc/fs/list') {
      const path = body().path;
      if (path === 'Vantiro/recordings') return json(leftOver.map((name) => ({ name, is_dir: false })));
      return json(path === root ? meetings.map((m) => ({ name: m[0], is_dir: true })) : []);
    }
    if (url === '/__ipc/fs/read_text') {
      try {
        return json(fsReadText(body().path));
      } catch (e) {
        return json(String(e), 422);
      }
    }
    if (url === '/__ipc/fs/read_bytes') {
      const path = body().path;
      const png = path.match(/slide_(\d+)\.png$/);
      if (png) return bytes(slidePng(Number(png[1]) - 1));
      if (path.endsWith('.pptx')) return bytes(DECK);
      return bytes(new Uint8Array(48 * 1024 * 1024 + 300000));
    }
    if (url === '/__ipc/dialog/open') return json('/home/dev/Videos/q2-review.mp4');
    if (url.startsWith('/__ipc/zip/open')) {
      const data = new Uint8Array(await new Response(init.body).arrayBuffer());
      const handle = url.includes('?path=') || data[2] === 1 ? 1 : 2;
      return json({ handle, entries: archives[handle] });
    }
    if (url === '/__ipc/zip/read') {
      const { handle, entry } = body();
      if (handle === 1) return json(deckEntries[entry]);
      return bytes(slidePng(imageEntries.indexOf(entry)));
    }
    if (url.startsWith('/__ipc/')) return json(null);
    if (url.startsWith(serviceUrl + '/credits')) return json({ user_id: userId, email: 'ana.garcia@example.com' });
    if (url.startsWith(serviceUrl + '/ai/video-to-pptx')) {
      if (slow) return new Promise(() => {});
      await wait(200);
      return bytes(DECK);
    }
    if (url.startsWith(serviceUrl + '/ai/pptx-to-images')) return bytes(IMAGES);
    if (url.startsWith(serviceUrl + '/integrations/teams/status'))
      return json(withCloud ? { connected: true, email: 'ana.garcia@contoso.com' } : { connected: false });
    if (url.startsWith(serviceUrl + '/integrations/webex/status')) return json({ connected: false });
    if (url.startsWith(serviceUrl + '/integrations/jobs'))
      return json({
        jobs: withCloud
          ? [
              { job_id: 'a1b2c3d4e5', topic: 'Quarterly business review', source: 'teams', status: 'generating', created_at: '2026-03-05T09:12:00Z', has_pptx: false },
              { job_id: 'b2c3d4e5f6', topic: 'Sprint 14 demo', source: 'teams', status: 'done', created_at: '2026-03-04T16:02:00Z', has_pptx: true },
              { job_id: 'c3d4e5f6a7', topic: 'Partner onboarding webinar', source: 'webex', status: 'failed', created_at: '2026-03-03T11:40:00Z', has_pptx: false, error: 'Recording not accessible' },
              { job_id: 'd4e5f6a7b8', topic: 'Zoom all-hands', source: 'zoom', status: 'ready', created_at: '2026-03-01T17:00:00Z', has_pptx: false },
            ]
          : [],
      });
    if (url.startsWith(serviceUrl + '/integrations/teams/recordings'))
      return json({
        recordings: [
          { id: 'r1', name: 'Quarterly business review-20260305_091200-Meeting Recording.mp4', web_url: 'https://contoso.sharepoint.com/r1', size_bytes: 734003200, created_at: '2026-03-05T09:12:00Z' },
          { id: 'r2', name: 'Sprint 14 demo.mp4', web_url: 'https://contoso.sharepoint.com/r2', size_bytes: 215000000, created_at: '2026-03-04T16:02:00Z' },
        ],
      });
    if (url.startsWith(serviceUrl)) return json({ error: 'Not available in the preview' }, 503);
    return realFetch(input, init);
  };
  // Uploads to the service go through XMLHttpRequest (for their progress); they are
  // answered by the same fake as every other request.
  window.XMLHttpRequest = class extends EventTarget {
    constructor() {
      super();
      this.upload = new EventTarget();
      this.readyState = 0;
      this.status = 0;
      this.response = null;
      this.responseType = '';
    }
    open(method, url, async = true) {
      this.method = method;
      this.url = url;
      this.async = async;
      this.readyState = 1;
    }
    setRequestHeader() {}
    abort() {}
    send(body) {
      // The page asks the stored key at start with a command answered at once.
      if (!this.async && this.url.startsWith('/__ipc/invoke/')) {
        const command = commands[this.url.slice('/__ipc/invoke/'.length)];
        this.status = 200;
        this.responseText = JSON.stringify(command ? command(JSON.parse(body || '{}')) : null);
        this.readyState = 4;
        return;
      }
      return this.sendLater(body);
    }
    async sendLater(body) {
      const answer = window.fetch(this.url, { method: this.method, body });
      this.upload.dispatchEvent(new Event('load'));
      const response = await answer;
      this.status = response.status;
      this.readyState = 2;
      this.dispatchEvent(new Event('readystatechange'));
      this.response = await response.arrayBuffer();
      this.readyState = 4;
      this.dispatchEvent(new Event('load'));
      this.dispatchEvent(new Event('loadend'));
    }
  };
  window.vantiro = { serviceUrl, listen: () => () => {} };

  const clicks = (params.get('click') || '').split('|').filter(Boolean);
  let step = 0;
  const next = () => {
    if (step >= clicks.length) return;
    const what = clicks[step++];
    const button = what.startsWith('@')
      ? document.querySelector(`[title="${what.slice(1)}"]`)
      : [...document.querySelectorAll('button, label')].find((b) => b.textContent.includes(what));
    if (button) button.click();
    setTimeout(next, 400);
  };
  setTimeout(next, 300);
})();
