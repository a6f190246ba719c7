// What the record panel makes of the recorder's sound levels: the meters' scale and the
// silent-track warnings.
import type { RecordingLevels } from '../../platform/commands';

/** How often the levels are asked for while a recording runs. */
export const LEVEL_POLL_MS = 250;
/** A track silent this long gets its warning. */
export const SILENCE_WARNING_SECONDS = 20;
/**
 * The recorder's silence threshold (kSilenceDbfs in recorder/src/level_meter.hpp): the
 * seconds_silent of its LEVELS report count from the last block at or above it. The meters'
 * scale starts here, so a bar at the bottom means the recorder is counting the track as
 * silent. The two programs must agree; change both together.
 */
export const SILENCE_FLOOR_DBFS = -60;

export type Track = 'system' | 'microphone';
export const TRACKS: Track[] = ['system', 'microphone'];

export const TRACK_LABELS: Record<Track, string> = {
  system: 'System sound',
  microphone: 'Microphone',
};

export const SILENCE_WARNINGS: Record<Track, string> = {
  system: "No system sound is being recorded. Is the meeting playing through this computer's default output?",
  microphone: 'The microphone is silent. Check that the right microphone is selected and not muted.',
};

/** A level for the meter: within the scale, or null when the track has none. */
export function meterValue(level: number | null | undefined): number | null {
  if (typeof level !== 'number' || Number.isNaN(level)) return null;
  return Math.min(0, Math.max(SILENCE_FLOOR_DBFS, level));
}

/** How full the meter's bar is, 0 to 1. */
export function meterFraction(level: number | null | undefined): number {
  const value = meterValue(level);
  return value === null ? 0 : (value - SILENCE_FLOOR_DBFS) / -SILENCE_FLOOR_DBFS;
}

/** The tracks that have been silent long enough to be warned about, in display order. */
export function silentTracks(levels: RecordingLevels | null): Track[] {
  if (!levels) return [];
  return TRACKS.filter((track) => {
    const seconds = levels.seconds_silent?.[track];
    return typeof seconds === 'number' && seconds >= SILENCE_WARNING_SECONDS;
  });
}

function isLevel(value: unknown): value is number | null {
  return value === null || (typeof value === 'number' && Number.isFinite(value));
}

/** The command's answer when it has the expected shape; anything else is refused. */
export function parseLevels(answer: unknown): RecordingLevels | null {
  if (answer === null || typeof answer !== 'object') return null;
  const a = answer as Record<string, unknown>;
  const silent = a.seconds_silent as Record<string, unknown> | null | undefined;
  if (!isLevel(a.system) || !isLevel(a.microphone)) return null;
  if (silent === null || typeof silent !== 'object' || !isLevel(silent.system) || !isLevel(silent.microphone)) return null;
  return {
    system: a.system,
    microphone: a.microphone,
    seconds_silent: { system: silent.system, microphone: silent.microphone },
  };
}
