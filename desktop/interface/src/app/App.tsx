import { useAccount } from '../features/account/store';
import { SignInScreen } from '../features/signin/SignInScreen';
import {
  useAccountLookup,
  useDeepLinks,
  useDetectionLoop,
  useGenerationAfterRecording,
  useGroupsAtStart,
  useHashNavigation,
  useLevelPolling,
  useLibraryListing,
  useRecordingsList,
  useStoredKeyLookup,
  useWindowDropGuard,
} from './hooks';
import { MainScreen } from './MainScreen';
import { VerifyingScreen } from './VerifyingScreen';

/** `storedKeyAsked`: the stored key's lookup has been started already, before rendering. */
export function App({ storedKeyAsked = false }: { storedKeyAsked?: boolean } = {}) {
  useStoredKeyLookup(storedKeyAsked);
  useAccountLookup();
  useDeepLinks();
  useHashNavigation();
  useDetectionLoop();
  useLevelPolling();
  useWindowDropGuard();
  useGroupsAtStart();
  useRecordingsList();
  useLibraryListing();
  useGenerationAfterRecording();

  const ready = useAccount((s) => s.ready);
  const verifying = useAccount((s) => s.verifying);
  const signedIn = useAccount((s) => s.apiKey !== null);

  if (!ready) return null;
  if (verifying) return <VerifyingScreen />;
  if (signedIn) return <MainScreen />;
  return <SignInScreen />;
}
