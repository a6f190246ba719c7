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
