import type { RecordingLevels } from '../../platform/commands';
import { defineStore } from '../../state/defineStore';
import type { UploadFile } from '../generation/uploadFile';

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
  waiting: [],
  handingOver: false,
}));
