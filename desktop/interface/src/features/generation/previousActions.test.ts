import { actionItemsFromSlides, actionsPreview } from './previousActions';

// Two slides of a deck as the deck service writes them (taken from one it generated for a
// meeting whose previous items were "Ship the Q3 plan", "Book the "R&D" review" and "Hire
// two engineers"): the cover and the update slide.
const SERVICE_COVER = `<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr><p:sp><p:nvSpPr><p:cNvPr id="2" name="Shape 2"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="822960" y="3566160"/><a:ext cx="1828800" cy="73152"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="2563EB"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp><p:sp><p:nvSpPr><p:cNvPr id="3" name="Text 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="822960" y="2011680"/><a:ext cx="10515600" cy="1463040"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap="square" lIns="91440" rIns="91440" anchor="b"><a:normAutofit/></a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="4000" b="1" dirty="0"><a:solidFill><a:srgbClr val="111827"/></a:solidFill><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>Weekly sync</a:t></a:r></a:p></p:txBody></p:sp><p:sp><p:nvSpPr><p:cNvPr id="4" name="Text 4"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="822960" y="3657600"/><a:ext cx="10515600" cy="2194560"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap="square" lIns="91440" rIns="91440" anchor="t"><a:normAutofit/></a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1800" dirty="0"><a:solidFill><a:srgbClr val="111827"/></a:solidFill><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>December 15, 2026 · 0:02 recorded</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`;
const SERVICE_UPDATE = `<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr><p:sp><p:nvSpPr><p:cNvPr id="2" name="Shape 2"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="640080" y="1188720"/><a:ext cx="1097280" cy="54864"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="2563EB"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp><p:sp><p:nvSpPr><p:cNvPr id="3" name="Text 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="548640" y="320040"/><a:ext cx="11064240" cy="868680"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap="square" lIns="91440" rIns="91440" anchor="ctr"><a:normAutofit/></a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="3200" b="1" dirty="0"><a:solidFill><a:srgbClr val="111827"/></a:solidFill><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>Previous Action Items Update</a:t></a:r></a:p></p:txBody></p:sp><p:sp><p:nvSpPr><p:cNvPr id="4" name="Text 4"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="731520" y="1463040"/><a:ext cx="10698480" cy="4937760"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap="square" lIns="91440" rIns="91440" anchor="t"><a:normAutofit/></a:bodyPr><a:lstStyle/><a:p><a:pPr marL="342900" indent="-342900"><a:spcBef><a:spcPts val="600"/></a:spcBef><a:buClr><a:srgbClr val="2563EB"/></a:buClr><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/></a:pPr><a:r><a:rPr lang="en-US" sz="2000" dirty="0"><a:solidFill><a:srgbClr val="111827"/></a:solidFill><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>Ship the Q3 plan</a:t></a:r></a:p><a:p><a:pPr marL="342900" indent="-342900"><a:spcBef><a:spcPts val="600"/></a:spcBef><a:buClr><a:srgbClr val="2563EB"/></a:buClr><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/></a:pPr><a:r><a:rPr lang="en-US" sz="2000" dirty="0"><a:solidFill><a:srgbClr val="111827"/></a:solidFill><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>Book the "R&amp;D" review</a:t></a:r></a:p><a:p><a:pPr marL="342900" indent="-342900"><a:spcBef><a:spcPts val="600"/></a:spcBef><a:buClr><a:srgbClr val="2563EB"/></a:buClr><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/></a:pPr><a:r><a:rPr lang="en-US" sz="2000" dirty="0"><a:solidFill><a:srgbClr val="111827"/></a:solidFill><a:latin typeface="DejaVu Sans"/></a:rPr><a:t>Hire two engineers</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`;

describe('action items of a previous deck', () => {
  test('runs longer than five characters of slides that speak of actions, in plain name order, titles left out', () => {
    const items = actionItemsFromSlides([
      { name: 'ppt/slides/slide2.xml', xml: '<a:t>Next Steps</a:t><a:t>Ana: book the room</a:t><a:t>short</a:t>' },
      { name: 'ppt/slides/slide10.xml', xml: '<a:t>Follow-up</a:t><a:t>Send the notes</a:t>' },
      { name: 'ppt/slides/slide1.xml', xml: '<a:t>Welcome everyone</a:t>' },
    ]);
    expect(items).toBe('Send the notes\nAna: book the room');
  });

  test('the title run is the first non-empty run, as the viewer reads it', () => {
    expect(
      actionItemsFromSlides([
        { name: 'ppt/slides/slide1.xml', xml: '<a:t> </a:t><a:t>Action Items</a:t><a:t>  Call the vendor  </a:t>' },
      ]),
    ).toBe('Call the vendor');
    // A slide with only its heading has no items.
    expect(actionItemsFromSlides([{ name: 'ppt/slides/slide1.xml', xml: '<a:t>Action Items</a:t>' }])).toBeNull();
  });

  test('a deck of the service gives back exactly the items it was given, so they do not grow at the next meeting', () => {
    const slides = [
      { name: 'ppt/slides/slide1.xml', xml: SERVICE_COVER },
      { name: 'ppt/slides/slide3.xml', xml: SERVICE_UPDATE },
    ];
    const items = 'Ship the Q3 plan\nBook the "R&D" review\nHire two engineers';
    expect(actionItemsFromSlides(slides)).toBe(items);
  });

  test('nothing when no slide mentions actions, next steps or follow-ups', () => {
    expect(actionItemsFromSlides([{ name: 'ppt/slides/slide1.xml', xml: '<a:t>Revenue grew</a:t>' }])).toBeNull();
  });
});

test('the previous action items are shown up to 300 characters, then "..."', () => {
  expect(actionsPreview('a'.repeat(300))).toBe('a'.repeat(300));
  expect(actionsPreview('a\n'.repeat(151))).toBe(`${'a\n'.repeat(150)}...`);
});
