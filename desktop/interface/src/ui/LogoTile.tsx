/** The product's initial on a small gradient tile. */
export function LogoTile({ size = 'small' }: { size?: 'small' | 'large' }) {
  return (
    <div className={`logo-tile logo-tile--${size}`} aria-hidden="true">
      V
    </div>
  );
}
