// The generation inputs and what is made of them: the hints, the request body, the
// progress script and the ring.
import type { DiskForm } from '../../platform/diskUpload';
import type { SlideRecord } from '../deck/logic';
import type { UploadFile } from './uploadFile';

export interface MeetingContext {
  title: string;
  agenda: string;
  role: string;
  focusAreas: string[];
  participants: string;
  personalSlides: boolean;
  includeProgress: boolean;
  autoEmail: boolean;
  email: string;
  previousMeeting: string;
  previousActions: string;
}

export interface DeckOptions {
  style: string;
  theme: string;
  audience: string;
  contentDensity: string;
  illustrations: string;
  maxSlides: number;
  speakerNotes: boolean;
  montage: boolean;
  dataVisual: boolean;
}

export const initialContext = (): MeetingContext => ({
  title: '',
  agenda: '',
  role: 'general',
  focusAreas: [],
  participants: '',
  personalSlides: false,
  includeProgress: false,
  autoEmail: false,
  email: '',
  previousMeeting: '',
  previousActions: '',
});

export const initialOptions = (): DeckOptions => ({
  style: 'professional',
  theme: 'blue',
  audience: 'general',
  contentDensity: 'balanced',
  illustrations: 'ai',
  maxSlides: 10,
  speakerNotes: true,
  montage: false,
  dataVisual: false,
});

export const ROLES: Array<[string, string]> = [
  ['general', 'General'],
  ['executive', 'Executive'],
  ['engineering', 'Engineering'],
  ['sales', 'Sales'],
  ['marketing', 'Marketing'],
  ['product', 'Product'],
];

type ChoiceKey = 'style' | 'theme' | 'audience' | 'contentDensity' | 'illustrations';

export const CHOICES: Array<{ key: ChoiceKey; label: string; values: string[] }> = [
  { key: 'style', label: 'Style', values: ['professional', 'creative', 'minimal', 'bold', 'dark'] },
  { key: 'theme', label: 'Color theme', values: ['blue', 'green', 'purple', 'orange', 'dark', 'warm'] },
  { key: 'audience', label: 'Audience', values: ['general', 'executive', 'technical', 'academic', 'sales'] },
  { key: 'contentDensity', label: 'Content density', values: ['concise', 'balanced', 'detailed'] },
  { key: 'illustrations', label: 'Illustrations', values: ['ai', 'basic', 'none'] },
];

export const MIN_SLIDES = 3;
export const MAX_SLIDES = 20;

/** "professional" → "Professional". */
export function chipLabel(value: string): string {
  return value.charAt(0).toUpperCase() + value.slice(1);
}

// The service reads the hints line by line and takes a line that starts with a label
// ("Meeting title: ", "Agenda: ", ...) as that hint. Free text typed by the person, or
// read from an earlier deck, must not start a line with a label of its own, so a label
// only ever stands at the start of a line where the page writes one.
const LINE_BREAK = /\r\n|\r|\n/g;

/** A one-line field as one line: each line break becomes a space. */
function oneLine(text: string): string {
  return text.replace(LINE_BREAK, ' ');
}

/** Free text kept on its lines, each line after a break indented by two spaces. */
function indentedLines(text: string): string {
  return text.replace(LINE_BREAK, (lineBreak) => `${lineBreak}  `);
}

/** The lines that carry the meeting context to the service. */
export function slideHints(context: MeetingContext): string[] {
  const lines: string[] = [];
  if (context.title.trim() !== '') lines.push(`Meeting title: ${oneLine(context.title)}`);
  if (context.agenda.trim() !== '') lines.push(`Agenda: ${indentedLines(context.agenda)}`);
  if (context.role !== 'general') {
    lines.push(`Generate slides for a ${context.role}. Focus content on their perspective.`);
  }
  if (context.focusAreas.length > 0) lines.push(`Focus areas: ${context.focusAreas.map(oneLine).join(', ')}`);
  if (context.personalSlides) lines.push("Extract only action items relevant to the viewer's role.");
  if (context.includeProgress && context.previousActions !== '') {
    lines.push(
      indentedLines(
        `PREVIOUS MEETING ACTION ITEMS (track progress on these based on today's discussion):\n${context.previousActions}`,
      ),
    );
    lines.push(
      "Include a 'Previous Action Items Update' slide showing status of each item: completed, in progress, or not started.",
    );
  }
  return lines;
}

/** The fields that follow the file in a generation's body, in the order the service reads them. */
export function deckFields(options: DeckOptions, context: MeetingContext): Array<[string, string]> {
  const fields: Array<[string, string]> = [
    ['style', options.style],
    ['theme', options.theme],
    ['max_slides', String(options.maxSlides)],
    ['illustrations', options.illustrations],
    ['audience', options.audience],
    ['content_density', options.contentDensity],
    ['speaker_notes', String(options.speakerNotes)],
    ['montage', String(options.montage)],
    ['data_visual', String(options.dataVisual)],
  ];
  if (context.participants.trim() !== '') fields.push(['participants', context.participants]);
  const hints = slideHints(context);
  if (hints.length > 0) fields.push(['slide_hints', hints.join('\n')]);
  return fields;
}

/** The multipart body of a generation from a file the page holds: the file, then the fields. */
export function deckForm(file: UploadFile & { data: Blob }, options: DeckOptions, context: MeetingContext): FormData {
  const form = new FormData();
  const data = file.type && file.data.type !== file.type ? new Blob([file.data], { type: file.type }) : file.data;
  form.append('file', data, file.name);
  for (const [name, value] of deckFields(options, context)) form.append(name, value);
  return form;
}

/** The same body for a file on disk, which the desktop sends. */
export function diskDeckForm(file: UploadFile & { path: string }, options: DeckOptions, context: MeetingContext): DiskForm {
  return { path: file.path, name: file.name, type: file.type ?? '', fields: deckFields(options, context) };
}

/** The title a saved deck is listed under: the meeting title, else its first slide's. */
export function deckTitle(context: MeetingContext, slides: SlideRecord[]): string {
  return context.title.trim() || slides[0]?.title || 'Meeting Slides';
}

export const PROGRESS_PERIOD_MS = 8000;

/** The steps shown while the service works, one every eight seconds. */
export const PROGRESS_STEPS: Array<[number, string]> = [
  [10, 'Uploading recording...'],
  [30, 'Transcribing audio...'],
  [50, 'Analyzing content...'],
  [70, 'Generating slides...'],
  [85, 'Adding illustrations...'],
  [95, 'Finalizing deck...'],
];

/** The progress ring's dash: the drawn length for the percent, then the gap. */
export function ringDash(percent: number): string {
  return `${percent * 3.39} 339.3`;
}
