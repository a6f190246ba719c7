import {
  deckFileName,
  isPreviewEntry,
  previewEntries,
  slideEntries,
  slideMailLink,
  slideRecord,
  slidesText,
  textRuns,
  type SlideRecord,
} from './logic';

const slide = (index: number, title: string, texts: string[] = []): SlideRecord => ({
  index,
  title,
  texts,
  notes: '',
  selected: false,
});

describe('reading slide XML', () => {
  test('slide entries are ordered by their number; other entries are left out', () => {
    expect(
      slideEntries([
        'ppt/slides/slide10.xml',
        'ppt/slides/_rels/slide1.xml.rels',
        'ppt/slides/slide2.xml',
        'ppt/notesSlides/notesSlide1.xml',
        'ppt/slides/slide1.xml',
        'ppt/slides/slideX.xml',
        'xppt/slides/slide3.xml',
      ]),
    ).toEqual(['ppt/slides/slide1.xml', 'ppt/slides/slide2.xml', 'ppt/slides/slide10.xml']);
  });

  test('runs are trimmed, empty ones dropped, entities decoded, attributed tags ignored', () => {
    const xml =
      '<a:p><a:r><a:t>  Q2: Revenue &amp; Costs </a:t></a:r><a:r><a:t>   </a:t></a:r>' +
      '<a:r><a:t xml:space="preserve">not a plain run</a:t></a:r><a:r><a:t>Margin</a:t></a:r></a:p>';
    expect(textRuns(xml)).toEqual(['Q2: Revenue & Costs', 'Margin']);
  });

  test('a run is decoded before it is trimmed, so a run of encoded spaces is empty', () => {
    expect(textRuns('<a:t>&#32;&#x20;</a:t><a:t>&#9;a &lt; b&#10;</a:t>')).toEqual(['a < b']);
  });

  test('the title, texts and notes of a slide are read decoded', () => {
    const record = slideRecord(
      0,
      '<a:t>R&amp;D &#8211; Q3</a:t><a:t>&quot;x&quot; &gt; 5 &amp;&amp; y &lt; 2</a:t>',
      '<a:t>Ask &apos;Ana&apos; &#x1F600;</a:t><a:t>&#51;</a:t>',
    );
    expect(record).toMatchObject({ title: 'R&D \u2013 Q3', texts: ['"x" > 5 && y < 2'], notes: "Ask 'Ana' \u{1F600}" });
  });

  test('the first run is the title; a slide without runs is named by its position', () => {
    expect(slideRecord(0, '<a:t>Intro</a:t><a:t>One</a:t><a:t>Two</a:t>', null)).toEqual({
      index: 0,
      title: 'Intro',
      texts: ['One', 'Two'],
      notes: '',
      selected: false,
    });
    expect(slideRecord(4, '<p:sld/>', null).title).toBe('Slide 5');
  });

  test('notes drop the slide number runs and join the rest with spaces', () => {
    expect(slideRecord(0, '<a:t>T</a:t>', '<a:t>Say hello</a:t><a:t>3</a:t><a:t>then go on</a:t>').notes).toBe(
      'Say hello then go on',
    );
    expect(slideRecord(0, '<a:t>T</a:t>', '<a:t>12</a:t>').notes).toBe('');
  });
});

describe('copied and mailed text', () => {
  const slides = [slide(0, 'One', ['a', 'b']), slide(1, 'Two'), slide(2, 'Three', ['c'])];

  test('slides in slide order, an empty line apart, whatever the order asked', () => {
    expect(slidesText(slides, [2, 0])).toBe('One\n  • a\n  • b\n\nThree\n  • c');
  });

  test('a slide without texts is its title and one line feed', () => {
    expect(slidesText(slides, new Set([1]))).toBe('Two\n');
  });

  test('the mail link percent-encodes subject and body the same way', () => {
    expect(slideMailLink(slide(0, "Q2 & (it's) ~ok~", ['Café', 'x=1']))).toBe(
      "mailto:?subject=Meeting%20Slides%3A%20Q2%20%26%20(it's)%20~ok~" +
        "&body=Q2%20%26%20(it's)%20~ok~%0A%0A%E2%80%A2%20Caf%C3%A9%0A%E2%80%A2%20x%3D1%0A%0A---%0AGenerated%20by%20Vantiro",
    );
  });
});

describe('file names', () => {
  const day = new Date(2026, 2, 5, 23, 59);
  test.each([
    ['Q2: Revenue & Costs', 'Vantiro_Q2_Revenue_Costs_2026-03-05.pptx'],
    ['  Año   nuevo\tplan ', 'Vantiro__Ao_nuevoplan__2026-03-05.pptx'],
  ])('the deck titled %j is saved as %s', (title, name) => {
    expect(deckFileName([slide(0, title)], day)).toBe(name);
  });

  test('a long title is cut so that the name fits in 255 bytes, date and extension kept', () => {
    const name = deckFileName([slide(0, `${'Quarterly review '.repeat(20)}Ünïcode`)], day);
    expect(name).toHaveLength(255);
    expect(name).toBe(`Vantiro_${'Quarterly_review_'.repeat(20).slice(0, 231)}_2026-03-05.pptx`);
  });

  test('a deck without slides is saved as Meeting_Slides', () => {
    expect(deckFileName([], day)).toBe('Vantiro_Meeting_Slides_2026-03-05.pptx');
  });

  test.each([
    ['slide_01.png', true],
    ['slide_12.png', true],
    ['slide_100.png', true],
    ['slide_1.png', false],
    ['../slide_01.png', false],
    ['images/slide_01.png', false],
    ['slide_01.png/..', false],
    ['slide_01.PNG', false],
    ['notes.png', false],
    ['..\\slide_01.png', false],
  ])('the preview entry %j is taken: %s', (name, taken) => {
    expect(isPreviewEntry(name)).toBe(taken);
  });

  test('preview entries in plain name order', () => {
    expect(previewEntries(['slide_10.png', 'slide_02.png', 'x/slide_01.png', 'slide_01.png'])).toEqual([
      'slide_01.png',
      'slide_02.png',
      'slide_10.png',
    ]);
  });
});
