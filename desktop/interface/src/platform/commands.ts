// The backend's commands, their arguments and their results. `invoke` is the
// only way the interface reaches them.
import { createSeam } from './seam';
import { postForJson, postForJsonNow } from './transport';

/** The settings record; the backend stores it whole and acts on none of it. */
export interface AppSettings {
  auto_record: boolean;
  detect_zoom: boolean;
  detect_teams: boolean;
  detect_meet: boolean;
  detect_webex: boolean;
  detect_slack: boolean;
  launch_at_login: boolean;
  auto_stop_minutes: number;
  min_recording_seconds: number;
  default_style: string;
  default_theme: string;
  max_slides: number;
  keep_recordings_days: number;
}

export interface MeetingState {
  recording: boolean;
  app_name: string;
  start_time: string;
  elapsed_seconds: number;
}

/** Sound levels of the running recording; every value is null while none runs. */
export interface RecordingLevels {
  /** dBFS over the last few hundred milliseconds; null before a track has data. */
  system: number | null;
  microphone: number | null;
  /** Whole seconds each track has been silent (a track without data since the start). */
  seconds_silent: { system: number | null; microphone: number | null };
}

/**
 * Whether the screen to record must be chosen ahead: "not-needed" where the recorder
 * picks it itself (X11), else whether a choice is kept (a Wayland desktop).
 */
export type ScreenStatus = 'not-needed' | 'chosen' | 'not-chosen';

type NoArgs = Record<string, never>;

export interface Commands {
  get_settings: { args: NoArgs; result: AppSettings };
  update_settings: { args: { settings: AppSettings }; result: null };
  detect_meeting_apps: { args: NoArgs; result: string[] };
  save_api_key: { args: { apiKey: string }; result: null };
  get_api_key: { args: NoArgs; result: string | null };
  clear_api_key: { args: NoArgs; result: null };
  start_recording_capture: { args: { filename: string }; result: string };
  stop_recording_capture: { args: NoArgs; result: string };
  start_recording: { args: { appName: string }; result: null };
  stop_recording: { args: NoArgs; result: null };
  get_meeting_state: { args: NoArgs; result: MeetingState };
  move_dir: { args: { from: string; to: string }; result: null };
  open_recordings_folder: { args: { rel: string }; result: null };
  get_recording_levels: { args: NoArgs; result: RecordingLevels };
  get_screen_status: { args: NoArgs; result: ScreenStatus };
  /** Shows the desktop's own dialog and waits, without a time limit, for the person. */
  choose_screen: { args: NoArgs; result: null };
  /** Ends a choose_screen under way, which then fails with "screen choice cancelled". */
  cancel_choose_screen: { args: NoArgs; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];

/** Commands without arguments may be called with none. */
export type ArgsParam<K extends CommandName> = NoArgs extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

export interface CommandBackend {
  call<K extends CommandName>(name: K, args: CommandArgs<K>): Promise<CommandResult<K>>;
  /** The same call, answered before it returns (the page waits meanwhile). */
  callNow<K extends CommandName>(name: K, args: CommandArgs<K>): CommandResult<K>;
}

const nativeBackend: CommandBackend = {
  call(name, args) {
    return postForJson(`invoke/${name}`, { json: args });
  },
  callNow(name, args) {
    return postForJsonNow(`invoke/${name}`, args);
  },
};

export const commandSeam = createSeam<CommandBackend>(nativeBackend);

/** Calls a backend command; rejects with a BridgeError carrying the backend's text. */
export function invoke<K extends CommandName>(
  name: K,
  ...args: ArgsParam<K>
): Promise<CommandResult<K>> {
  return commandSeam.api.call(name, (args[0] ?? {}) as CommandArgs<K>);
}

/**
 * Calls a backend command and waits for its answer, holding the page (and its drawing)
 * meanwhile; throws a BridgeError carrying the backend's text. Only for what the first
 * frame must know.
 */
export function invokeNow<K extends CommandName>(name: K, ...args: ArgsParam<K>): CommandResult<K> {
  return commandSeam.api.callNow(name, (args[0] ?? {}) as CommandArgs<K>);
}
