import { decodeXmlText } from './xmlText';

describe('decoding the character data of slide XML', () => {
  test.each([
    ['the five named entities', '&amp; &lt; &gt; &quot; &apos;', `& < > " '`],
    ['a decimal reference', 'caf&#233;', 'café'],
    ['a hex reference, either case of digits', '&#xE9;&#xe9;', 'éé'],
    ['leading zeros', '&#0065;&#x0041;', 'AA'],
    ['a reference beyond the basic plane', '&#128512; &#x1F600;', '\u{1F600} \u{1F600}'],
    ['the white space XML allows', 'a&#9;b&#10;c&#13;d', 'a\tb\nc\rd'],
    ['what a reference gives is not read again', '&amp;lt; &amp;#65; &amp;amp;', '&lt; &#65; &amp;'],
    ['plain text', 'no references here', 'no references here'],
    ['an ampersand without a reference', 'R & D &', 'R & D &'],
  ])('%s', (_name, text, decoded) => {
    expect(decodeXmlText(text)).toBe(decoded);
  });

  test.each([
    ['a name XML does not define', '&nbsp;&copy;'],
    ['a named entity in another case', '&AMP;&Lt;'],
    ['an upper case X', '&#X41;'],
    ['a missing semicolon', '&amp &#65 &#x41'],
    ['an empty reference', '&#; &#x; &;'],
    ['NUL and other control characters', '&#0; &#x1; &#8; &#31;'],
    ['a lone surrogate', '&#xD800; &#57343;'],
    ['the non-characters U+FFFE and U+FFFF', '&#xFFFE;&#65535;'],
    ['a code point past Unicode', '&#x110000; &#99999999999999999999;'],
  ])('%s stays as written', (_name, text) => {
    expect(decodeXmlText(text)).toBe(text);
  });
});
