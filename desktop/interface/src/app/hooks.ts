import { useEffect } from 'preact/hooks';
import { shellEvents } from '../platform/shell';
import { lookUpAccount, lookUpStoredKey } from '../features/account/actions';
import { useAccount } from '../features/account/store';
import { viewForHash } from '../features/navigation/hash';
import { showView } from '../features/navigation/store';
import { DETECTION_PERIOD_MS, detectionTick } from '../features/recording/actions';
import { startLevelPolling } from '../features/recording/levelPolling';
import { useRecording } from '../features/recording/store';
import { useSettings } from '../features/settings/store';
import { handleDeepLinks } from './deepLinks';
import { generate } from '../features/generation/actions';
import { listLibrary, loadGroups } from '../features/library/actions';
import { followLibraryAndRecorder } from '../features/recordings/actions';
import { useNavigation } from '../features/navigation/store';
import { handOverNextRecording, onRecordingFinalized } from '../features/recording/actions';
import { useGeneration } from '../features/generation/store';

/**
 * The stored key is looked up once; nothing is drawn before it is known. `started`: the
 * lookup already asked for before the first render (see main.tsx), which is not repeated.
 */
export function useStoredKeyLookup(started?: boolean): void {
  useEffect(() => {
    if (!started) void lookUpStoredKey();
  }, [started]);
}

/** Every change of key asks the service for the account behind it. */
export function useAccountLookup(): void {
  const apiKey = useAccount((s) => s.apiKey);
  const ready = useAccount((s) => s.ready);
  useEffect(() => {
    if (ready) void lookUpAccount(apiKey);
  }, [apiKey, ready]);
}

export function useDeepLinks(): void {
  useEffect(() => shellEvents.onDeepLink((urls) => void handleDeepLinks(urls)), []);
}

/** The tray menu asks for a view through the location hash, which is then cleared. */
export function useHashNavigation(): void {
  useEffect(() => {
    const follow = () => {
      if (window.location.hash === '' && !window.location.href.endsWith('#')) return;
      const view = viewForHash(window.location.hash);
      if (view) showView(view);
      history.replaceState(history.state, '', window.location.pathname + window.location.search);
    };
    follow();
    window.addEventListener('hashchange', follow);
    return () => window.removeEventListener('hashchange', follow);
  }, []);
}

/**
 * The detection loop: one tick at once, then one every five seconds, for the life of
 * the interface. Switching auto-record or starting / stopping a recording restarts the
 * period with an immediate tick.
 */
export function useDetectionLoop(): void {
  const autoRecord = useSettings((s) => s.settings.auto_record);
  const recording = useRecording((s) => s.recording);
  useEffect(() => {
    void detectionTick();
    const timer = setInterval(() => void detectionTick(), DETECTION_PERIOD_MS);
    return () => clearInterval(timer);
  }, [autoRecord, recording]);
}

/**
 * A file dropped anywhere but the drop zone would make the web view navigate to it and
 * leave the interface; such drops are refused.
 */
export function useWindowDropGuard(): void {
  useEffect(() => {
    const refuse = (event: DragEvent) => {
      if (event.defaultPrevented) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
    };
    window.addEventListener('dragover', refuse);
    window.addEventListener('drop', refuse);
    return () => {
      window.removeEventListener('dragover', refuse);
      window.removeEventListener('drop', refuse);
    };
  }, []);
}

/** The groups file is read once at start. */
export function useGroupsAtStart(): void {
  useEffect(() => {
    void loadGroups();
  }, []);
}

/** The recordings list follows the library's listings and the recorder's stops. */
export function useRecordingsList(): void {
  useEffect(() => followLibraryAndRecorder(), []);
}

/** The library list at start and again whenever the view or the user id changes. */
export function useLibraryListing(): void {
  const view = useNavigation((s) => s.view);
  const userId = useAccount((s) => s.userId);
  useEffect(() => {
    void listLibrary();
  }, [view, userId]);
}

/**
 * A finished recording is turned into a deck as soon as the configure view shows it; one
 * that finished while a deck was being made gets its turn when that generation ends.
 */
export function useGenerationAfterRecording(): void {
  useEffect(() => onRecordingFinalized(() => void generate()), []);
  useEffect(
    () =>
      useGeneration.subscribe((state, previous) => {
        if (previous.running && !state.running) handOverNextRecording();
      }),
    [],
  );
}

/** While a recording runs its sound levels are polled for the record panel's meters. */
export function useLevelPolling(): void {
  const recording = useRecording((s) => s.recording);
  useEffect(() => (recording ? startLevelPolling() : undefined), [recording]);
}
