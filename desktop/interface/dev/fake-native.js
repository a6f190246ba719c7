// Development only: stands in for the desktop shell and the deck service so that the
// built page can be looked at in a plain browser. Never part of the build.
// Scene from the query string: ?signedin=1&detected=Zoom,Slack%20Huddle&click=Record%20meeting
(function () {
  const params = new URLSearchParams(location.search);
  const signedIn = params.get('signedin') === '1';
  const detected = (params.get('detected') || '').split(',').filter(Boolean);
  const serviceUrl = 'http://fake-service.invalid';
  const json = (value, status = 200) =>
    new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

  const commands = {
    get_api_key: () => (signedIn ? 'dev-key' : null),
    detect_meeting_apps: () => detected,
    start_recording_capture: (a) => '/home/dev/Vantiro/recordings/' + a.filename,
    stop_recording_capture: () => '',
  };
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    if (url.startsWith('/__ipc/invoke/')) {
      const name = url.slice('/__ipc/invoke/'.length);
      const args = init && init.body ? JSON.parse(init.body) : {};
      return json(commands[name] ? commands[name](args) : null);
    }
    if (url === '/__ipc/fs/home') return json('/home/dev');
    if (url.startsWith('/__ipc/')) return json(null);
    if (url.startsWith(serviceUrl + '/credits')) return json({ user_id: 'u-4f9c2a7d11', email: 'ana.garcia@example.com' });
    if (url.startsWith(serviceUrl)) return json({ error: 'Not available in the preview' }, 503);
    return realFetch(input, init);
  };
  window.vantiro = { serviceUrl, listen: () => () => {} };

  const click = params.get('click');
  if (click) {
    setTimeout(() => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().endsWith(click));
      if (button) button.click();
    }, 300);
  }
})();
