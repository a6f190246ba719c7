import type { RecordingLevels } from '../../platform/commands';
import { defineStore } from '../../state/defineStore';

interface UploadFileFacts {
  name: string;
  size: number;
  type?: string;
  /**
   * The file's name in the recordings folder when it is one of the recorder's files;
   * the deck saved from it remembers it. Files dropped or picked from elsewhere have none.
   */
  recording?: string;
}

/**
 * The file a deck is made from: a finished recording, or a file dropped or chosen. A file
 * the page holds (`data`: a dropped file) goes up from the page; a file on disk (`path`,
 * as the file service takes it: recordings) is sent by the desktop without the page ever
 * reading it.
 */
export type UploadFile = UploadFileFacts & ({ data: Blob; path?: never } | { path: string; data?: never });

export interface RecordingState {
  /**
   * A start has been asked for and the capture has not answered yet (that can take up
   * to 15 s); no other start may begin meanwhile.
   */
  starting: boolean;
  recording: boolean;
  elapsedSeconds: number;
  /** The label the current (or last) recording was started under. */
  appName: string;
  /** Set by a stop; holds automatic starts back until no meeting app is detected. */
  finalizing: boolean;
  detectedApps: string[];
  /** The path the capture start gave, kept for the stop. */
  outputPath: string | null;
  /**
   * The name of the file the recorder is writing, from the moment a start is asked for
   * until the capture's stop has answered; the recordings list leaves it out.
   */
  writingFile: string | null;
  /** The latest sound levels of the running recording; null before the first answer. */
  levels: RecordingLevels | null;
  uploadFile: UploadFile | null;
  /** Finished recordings waiting for their turn to be generated, oldest first. */
  waiting: UploadFile[];
  /** A finished recording is between the configure view opening and its generation. */
  handingOver: boolean;
}

export const useRecording = defineStore<RecordingState>(() => ({
  starting: false,
  recording: false,
  elapsedSeconds: 0,
  appName: '',
  finalizing: false,
  detectedApps: [],
  outputPath: null,
  writingFile: null,
  levels: null,
  uploadFile: null,
  waiting: [],
  handingOver: false,
}));

export function setUploadFile(uploadFile: UploadFile | null): void {
  useRecording.setState({ uploadFile });
}
