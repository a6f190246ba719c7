import { defineStore } from '../../state/defineStore';

/** The file a deck is made from: a finished recording, or a file dropped or chosen. */
export interface UploadFile {
  name: string;
  size: number;
  type?: string;
  data: Blob;
}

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
  uploadFile: null,
  waiting: [],
  handingOver: false,
}));

export function setUploadFile(uploadFile: UploadFile | null): void {
  useRecording.setState({ uploadFile });
}
