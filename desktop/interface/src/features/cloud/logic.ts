// Cloud records as the service sends them, checked, and the texts made from them.
import type { JsonObject } from '../../platform/service';

export interface CloudJob {
  job_id: string;
  topic: string;
  source: string;
  status: string;
  created_at: string;
  has_pptx: boolean;
  error: string;
}

export interface TeamsRecording {
  id: string;
  name: string;
  web_url: string;
  size_bytes: number;
  created_at: string;
}

export const JOB_POLL_MS = 5000;
const WORKING = new Set(['pending', 'downloading', 'generating']);

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const isObject = (value: unknown): value is JsonObject =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** The answer's `jobs`; entries that are not objects are dropped. */
export function parseJobs(body: JsonObject): CloudJob[] {
  const jobs = Array.isArray(body.jobs) ? body.jobs : [];
  return jobs.filter(isObject).map((j) => ({
    job_id: typeof j.job_id === 'number' ? String(j.job_id) : text(j.job_id),
    topic: text(j.topic),
    source: text(j.source),
    status: text(j.status),
    created_at: text(j.created_at),
    has_pptx: j.has_pptx === true,
    error: text(j.error),
  }));
}

export function parseRecordings(body: JsonObject): TeamsRecording[] {
  const recordings = Array.isArray(body.recordings) ? body.recordings : [];
  return recordings.filter(isObject).map((r) => ({
    id: text(r.id),
    name: text(r.name),
    web_url: text(r.web_url),
    size_bytes: typeof r.size_bytes === 'number' && Number.isFinite(r.size_bytes) ? r.size_bytes : 0,
    created_at: text(r.created_at),
  }));
}

/** Whether some job is still on its way, so that the list is asked again. */
export function hasWorkingJobs(jobs: CloudJob[]): boolean {
  return jobs.some((j) => WORKING.has(j.status));
}

/** A job id that may name the job in a request path. */
export function isUsableJobId(id: string): boolean {
  return /^[A-Za-z0-9_-]{1,128}$/.test(id);
}

/** "Vantiro_" + the topic with every other character than a letter or digit as "_". */
export function jobFileName(topic: string): string {
  return `Vantiro_${(topic || 'Meeting').replace(/[^A-Za-z0-9]/g, '_').slice(0, 60)}.pptx`;
}

export function queuedMessage(jobId: string): string {
  return `Queued! Job ${jobId.slice(0, 8)}… you'll get an email when ready.`;
}

function formatTime(value: string, options: Intl.DateTimeFormatOptions): string {
  if (value === '') return '';
  const at = new Date(value);
  return Number.isNaN(at.getTime()) ? '' : at.toLocaleString(undefined, options);
}

/** "Mar 5, 2026, 09:07" in the user's locale. */
export function recordingTime(value: string): string {
  return formatTime(value, { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

/** "Mar 5, 09:07" in the user's locale. */
export function jobTime(value: string): string {
  return formatTime(value, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}
