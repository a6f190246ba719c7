import { hasWorkingJobs, isUsableJobId, jobFileName, parseJobs, queuedMessage, type CloudJob } from './logic';

test.each([
  ['Q3 roadmap / review', 'Vantiro_Q3_roadmap___review.pptx'],
  ['', 'Vantiro_Meeting.pptx'],
  ['Réunion ../../x', 'Vantiro_R_union_______x.pptx'],
  ['a'.repeat(70), `Vantiro_${'a'.repeat(60)}.pptx`],
])('the job topic %j downloads as %s', (topic, name) => {
  expect(jobFileName(topic)).toBe(name);
});

test('the queued message shows the first 8 characters of the job id', () => {
  expect(queuedMessage('3f2b9c1e-7a4d-4e8b-9c2d-1a2b3c4d5e6f')).toBe("Queued! Job 3f2b9c1e… you'll get an email when ready.");
});

const job = (status: string): CloudJob => ({
  job_id: 'j',
  topic: '',
  source: 'teams',
  status,
  created_at: '',
  has_pptx: false,
  error: '',
});

test.each([
  [['generating', 'ready'], true],
  [['pending'], true],
  [['downloading'], true],
  [['ready', 'done', 'failed', 'queued'], false],
  [[], false],
])('jobs %j are still working: %s', (statuses, working) => {
  expect(hasWorkingJobs(statuses.map(job))).toBe(working);
});

test('jobs are read field by field; entries that are not objects are dropped', () => {
  expect(parseJobs({ jobs: [{ job_id: 12, topic: 'T', status: 'done', has_pptx: 'yes' }, 'junk'] })).toEqual([
    { job_id: '12', topic: 'T', source: '', status: 'done', created_at: '', has_pptx: false, error: '' },
  ]);
  expect(parseJobs({})).toEqual([]);
});

test.each([
  ['3f2b9c1e-7a4d-4e8b-9c2d-1a2b3c4d5e6f', true],
  ['../../credits', false],
  ['', false],
  ['a/b', false],
])('the job id %j may be used in a request: %s', (id, usable) => {
  expect(isUsableJobId(id)).toBe(usable);
});
