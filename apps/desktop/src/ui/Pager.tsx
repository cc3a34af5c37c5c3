// Paging by a fixed page size: "上一页", "第 <n> 页", "下一页".
import './Pager.css';

export interface PagerProps {
  offset: number;
  pageSize: number;
  total: number;
  disabled?: boolean;
  onChange(offset: number): void;
}

export function Pager({ offset, pageSize, total, disabled = false, onChange }: PagerProps) {
  return (
    <nav className="pager" aria-label="分页">
      <button
        type="button"
        className="btn btn-sm"
        disabled={disabled || offset <= 0}
        onClick={() => onChange(Math.max(0, offset - pageSize))}
      >
        上一页
      </button>
      <span className="pager-page">第 {Math.floor(offset / pageSize) + 1} 页</span>
      <button
        type="button"
        className="btn btn-sm"
        disabled={disabled || offset + pageSize >= total}
        onClick={() => onChange(offset + pageSize)}
      >
        下一页
      </button>
    </nav>
  );
}
