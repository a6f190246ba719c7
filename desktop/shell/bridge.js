// The page's side of the bridge, injected at document start into the top frame.
// docs/bridge.md describes the routes; the interface's own modules call them directly.
(() => {
  if (window.vantiro)
    return;
  const base = 'vantiro-app://main/__ipc/';
  const listeners = new Map();
  const announced = new Set();

  const isBinary = (body) =>
      body instanceof ArrayBuffer || ArrayBuffer.isView(body) || body instanceof Blob;

  // POSTs to one route; answers JSON values or a Uint8Array, rejects with the error text.
  async function request(route, body) {
    const init = {method: 'POST'};
    if (body !== undefined)
      init.body = isBinary(body) ? body : JSON.stringify(body);
    const response = await fetch(base + route, init);
    const type = response.headers.get('Content-Type') || '';
    if (!response.ok) {
      let message = `bridge error ${response.status}`;
      try {
        message = await response.json();
      } catch (_) {
      }
      throw message;
    }
    if (type.startsWith('application/json'))
      return response.json();
    return new Uint8Array(await response.arrayBuffer());
  }

  function invoke(name, args) {
    return request('invoke/' + encodeURIComponent(name), args === undefined ? {} : args);
  }

  function listen(name, callback) {
    if (!listeners.has(name))
      listeners.set(name, new Set());
    listeners.get(name).add(callback);
    if (!announced.has(name)) {
      announced.add(name);
      // Held deep links are delivered once the first listener is in place.
      request('events/ready', {event: name}).catch(() => {});
    }
    return () => {
      const set = listeners.get(name);
      if (set)
        set.delete(callback);
    };
  }

  function emit(name, payload) {
    for (const callback of [...(listeners.get(name) || [])]) {
      try {
        callback(payload);
      } catch (error) {
        console.error('vantiro listener failed:', error);
      }
    }
  }

  Object.defineProperty(window, '__vantiro_emit', {value: emit});
  Object.defineProperty(window, 'vantiro', {
    value: Object.freeze({invoke, listen, request, serviceUrl: __VANTIRO_SERVICE_URL__}),
  });
})();
