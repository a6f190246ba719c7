import type { AppSettings } from '../../platform/commands';
import { invoke } from '../../platform/commands';
import { defineStore } from '../../state/defineStore';

/** The interface's own starting values; the stored record is never read back. */
export function initialSettings(): AppSettings {
  return {
    auto_record: false,
    detect_zoom: true,
    detect_teams: true,
    detect_meet: true,
    detect_webex: false,
    detect_slack: false,
    launch_at_login: false,
    auto_stop_minutes: 60,
    min_recording_seconds: 120,
    default_style: 'professional',
    default_theme: 'blue',
    max_slides: 10,
    keep_recordings_days: 7,
  };
}

export interface SettingsState {
  settings: AppSettings;
}

export const useSettings = defineStore<SettingsState>(() => ({ settings: initialSettings() }));

/**
 * Replaces one key, makes the result the copy at once and sends it whole. The reply is
 * not awaited and a refusal is ignored: the copy is the interface's truth.
 */
export function changeSetting<K extends keyof AppSettings>(key: K, value: AppSettings[K]): void {
  const settings = { ...useSettings.getState().settings, [key]: value };
  useSettings.setState({ settings });
  invoke('update_settings', { settings }).catch(() => {});
}
