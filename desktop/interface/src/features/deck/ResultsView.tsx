import { mebibytes } from '../../ui/format';
import { copyImage, copySlidesText, mailSlide, saveDeckFile, saveImage } from './actions';
import { toggleSelected, useDeck } from './store';
import { ZoomWindow } from './ZoomWindow';

/**
 * The results view: the slides of the current deck. `onNewDeck` ("New deck") leaves it for
 * an empty home view, which the layout around it knows how to reach.
 */
export function ResultsView({ onNewDeck }: { onNewDeck: () => void }) {
  const deck = useDeck((s) => s.deck);
  const slides = useDeck((s) => s.slides);
  const saved = useDeck((s) => s.saved);
  if (!deck) return null;
  const selected = slides.filter((s) => s.selected).map((s) => s.index);
  return (
    <div className="results-view">
      <header className="results-header">
        <h1 className="view-title">Your slides are ready</h1>
        <div className="results-actions">
          {selected.length > 0 && (
            <button type="button" className="button button--secondary" onClick={() => void copySlidesText(selected)}>
              {`Copy ${selected.length} slide(s)`}
            </button>
          )}
          <button type="button" className="button button--primary" onClick={() => void saveDeckFile()}>
            {saved ? 'Saved!' : 'Download PPTX'}
          </button>
          <button type="button" className="button button--secondary" onClick={onNewDeck}>
            New deck
          </button>
        </div>
      </header>
      {slides.length > 0 ? (
        <div className="results-body">
          <SlideList />
          <SlideCard />
        </div>
      ) : (
        <div className="deck-placeholder">
          <div className="deck-placeholder-size">{`${mebibytes(deck.size)}MB deck generated`}</div>
          <div className="deck-placeholder-hint">Download and open in PowerPoint, Keynote, or Google Slides</div>
        </div>
      )}
      <div className="summary-cards">
        <div className="summary-card">
          <div className="summary-label">Slides</div>
          <div className="summary-value">{slides.length === 0 ? '?' : slides.length}</div>
        </div>
        <div className="summary-card">
          <div className="summary-label">Size</div>
          <div className="summary-value">{`${mebibytes(deck.size)}MB`}</div>
        </div>
        <div className="summary-card">
          <div className="summary-label">Compatible with</div>
          <div className="summary-value">PP / KN / Slides</div>
        </div>
      </div>
      <ZoomWindow />
    </div>
  );
}

function SlideList() {
  const slides = useDeck((s) => s.slides);
  const current = useDeck((s) => s.current);
  return (
    <div className="slide-list" role="list" aria-label="Slides">
      {slides.map((slide) => (
        <div
          key={slide.index}
          role="listitem"
          className={`slide-row${slide.index === current ? ' slide-row--current' : ''}${slide.selected ? ' slide-row--selected' : ''}`}
          onClick={() => useDeck.setState({ current: slide.index })}
        >
          <button
            type="button"
            className="slide-check"
            aria-label={`Select slide ${slide.index + 1}`}
            aria-pressed={slide.selected}
            onClick={(e) => {
              e.stopPropagation();
              toggleSelected(slide.index);
            }}
          >
            {slide.selected ? '☑' : '☐'}
          </button>
          <span className="slide-number">{slide.index + 1}</span>
          <span className="slide-row-title">{slide.title}</span>
        </div>
      ))}
    </div>
  );
}

function SlideCard() {
  const slides = useDeck((s) => s.slides);
  const current = useDeck((s) => s.current);
  const images = useDeck((s) => s.images);
  const slide = slides[current];
  if (!slide) return null;
  const image = images[current];
  const last = slides.length - 1;
  return (
    <section className="slide-card">
      <div className="slide-card-top">
        <span className="slide-position">{`Slide ${current + 1} of ${slides.length}`}</span>
        <div className="slide-nav">
          <button type="button" className="button button--secondary button--small" disabled={current === 0} onClick={() => useDeck.setState({ current: current - 1 })}>
            ← Prev
          </button>
          <button type="button" className="button button--secondary button--small" disabled={current >= last} onClick={() => useDeck.setState({ current: current + 1 })}>
            Next →
          </button>
        </div>
      </div>
      {image !== undefined ? (
        <button type="button" className="slide-picture" title="Click to expand" onClick={() => useDeck.setState({ zoomed: current })}>
          <img src={image} alt={`Slide ${current + 1}`} />
          <span className="slide-expand" aria-hidden="true">
            ⤢
          </span>
        </button>
      ) : (
        images.length === 0 && <div className="slide-picture slide-picture--pending">Rendering slide previews...</div>
      )}
      <h2 className="slide-title">{slide.title}</h2>
      {slide.texts.length > 0 && (
        <ul className="slide-texts">
          {slide.texts.map((text, i) => (
            <li key={i}>{text}</li>
          ))}
        </ul>
      )}
      {slide.notes !== '' && (
        <div className="slide-notes">
          <div className="slide-notes-title">Speaker notes</div>
          <p>{slide.notes}</p>
        </div>
      )}
      <div className="slide-actions">
        <button type="button" className="button button--secondary button--small" onClick={() => void copySlidesText([current])}>
          Copy text
        </button>
        <button type="button" className="button button--secondary button--small" disabled={image === undefined} onClick={() => void copyImage(current)}>
          {image === undefined ? 'Loading...' : 'Copy image'}
        </button>
        <button type="button" className="button button--secondary button--small" disabled={image === undefined} onClick={() => void saveImage(current)}>
          Save image
        </button>
        <button type="button" className="button button--secondary button--small" onClick={() => void mailSlide(current)}>
          Email slide
        </button>
        <button type="button" className="button button--secondary button--small" onClick={() => toggleSelected(current)}>
          {slide.selected ? 'Deselect' : 'Select'}
        </button>
      </div>
    </section>
  );
}
