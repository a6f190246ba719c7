import type { AppSettings } from '../../platform/commands';

/** The app name of recordings started with the record button; the loop never stops them. */
export const MANUAL_RECORDING = 'Manual Recording';

/** Extensions offered by the open dialog under the filter "Recording". */
export const RECORDING_EXTENSIONS = ['mp4', 'mov', 'webm', 'avi', 'mkv', 'mp3', 'm4a', 'wav', 'ogg', 'aac'];

/** 0 → "00:00", 65 → "01:05", 3725 → "1:02:05". */
export function formatElapsed(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = s % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return `${hours > 0 ? `${hours}:` : ''}${two(minutes)}:${two(seconds)}`;
}

type DetectionFlags = Pick<
  AppSettings,
  'auto_record' | 'detect_zoom' | 'detect_teams' | 'detect_meet' | 'detect_webex' | 'detect_slack'
>;

/** Whether a detected label names an application whose detection flag is on. */
export function labelEnabled(label: string, flags: DetectionFlags): boolean {
  return (
    (label.includes('Zoom') && flags.detect_zoom) ||
    (label.includes('Teams') && flags.detect_teams) ||
    (label.includes('Meet') && flags.detect_meet) ||
    (label.includes('Webex') && flags.detect_webex) ||
    (label.includes('Slack') && flags.detect_slack)
  );
}

export interface TickInput {
  detected: string[];
  settings: DetectionFlags;
  recording: boolean;
  finalizing: boolean;
  appName: string;
}

export interface TickDecision {
  /** The app name to start an automatic recording with, or null. */
  start: string | null;
  stop: boolean;
  clearFinalizing: boolean;
}

/**
 * What one detection answer leads to. Only the first label can start a recording; a
 * stopped recording's meeting must disappear from the list (finalizing) before the
 * next automatic start.
 */
export function decideTick({ detected, settings, recording, finalizing, appName }: TickInput): TickDecision {
  const first = detected[0];
  const start =
    settings.auto_record && first !== undefined && !recording && !finalizing && labelEnabled(first, settings)
      ? first
      : null;
  const empty = detected.length === 0;
  return {
    start,
    stop: recording && empty && appName !== MANUAL_RECORDING,
    clearFinalizing: empty && finalizing,
  };
}

/**
 * A path inside the home folder made relative to it; any other path is kept as it is
 * (the file service reads absolute paths too).
 */
export function homeRelativePath(path: string, home: string): string {
  const prefix = home.endsWith('/') ? home : `${home}/`;
  if (home !== '' && path.startsWith(prefix) && path.length > prefix.length) {
    return path.slice(prefix.length);
  }
  return path;
}

/** The name of a stopped recording's file. */
export function recordingName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1) || 'recording.mp4';
}

/** The name of a file chosen in the open dialog. */
export function chosenFileName(path: string): string {
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  if (afterSlash) return afterSlash;
  const backslash = path.lastIndexOf('\\');
  return (backslash >= 0 && path.slice(backslash + 1)) || 'recording';
}
