// What the desktop shell injects into the page at document start.
interface VantiroBridge {
  serviceUrl?: string;
  invoke?(name: string, args: unknown): Promise<unknown>;
  listen?(event: string, callback: (payload: unknown) => void): () => void;
}

interface Window {
  vantiro?: VantiroBridge;
}

/** The deck service's base URL fixed at build time (VANTIRO_SERVICE_URL). */
declare const __VANTIRO_SERVICE_URL__: string;
