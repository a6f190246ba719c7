import { useEffect } from 'preact/hooks';
import { useDeck } from './store';

function move(by: number): void {
  useDeck.setState((s) => {
    if (s.zoomed === null) return {};
    return { zoomed: Math.min(Math.max(s.zoomed + by, 0), s.slides.length - 1) };
  });
}

const close = () => useDeck.setState({ zoomed: null });

/** One slide enlarged above the whole window; Escape, ← and → while it is open. */
export function ZoomWindow() {
  const zoomed = useDeck((s) => s.zoomed);
  const slides = useDeck((s) => s.slides);
  const images = useDeck((s) => s.images);
  const slide = zoomed === null ? undefined : slides[zoomed];
  const open = slide !== undefined;

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
      else if (event.key === 'ArrowLeft') move(-1);
      else if (event.key === 'ArrowRight') move(1);
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  if (!slide) return null;
  const image = images[slide.index];
  return (
    <div className="zoom-layer" role="dialog" aria-modal="true" aria-label="Slide" onClick={close}>
      <div className="zoom-content" onClick={(e) => e.stopPropagation()}>
        <button type="button" className="zoom-close" aria-label="Close" onClick={close}>
          ×
        </button>
        <button type="button" className="zoom-arrow zoom-arrow--prev" aria-label="Previous slide" disabled={slide.index === 0} onClick={() => move(-1)}>
          ←
        </button>
        <button
          type="button"
          className="zoom-arrow zoom-arrow--next"
          aria-label="Next slide"
          disabled={slide.index >= slides.length - 1}
          onClick={() => move(1)}
        >
          →
        </button>
        {image !== undefined ? (
          <img className="zoom-picture" src={image} alt={`Slide ${slide.index + 1}`} />
        ) : (
          <div className="zoom-card">
            <h2>{slide.title}</h2>
            {slide.texts.map((text, i) => (
              <p key={i}>{text}</p>
            ))}
          </div>
        )}
        <div className="zoom-caption">{`Slide ${slide.index + 1} of ${slides.length}`}</div>
      </div>
    </div>
  );
}
