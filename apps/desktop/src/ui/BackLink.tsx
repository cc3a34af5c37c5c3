// The one back link of the pages: above the page's header, "←" and where it
// leads back to. The arrow is not read out.
import './BackLink.css';

export interface BackLinkProps {
  /** Where it leads back to: "返回账号列表". */
  label: string;
  onClick(): void;
  disabled?: boolean;
}

export function BackLink({ label, onClick, disabled }: BackLinkProps) {
  return (
    <button type="button" className="back-link" disabled={disabled} onClick={onClick}>
      <span aria-hidden="true">←</span>
      {label}
    </button>
  );
}
