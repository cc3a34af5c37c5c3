// "高级：编辑原始图 JSON": the graph as indented JSON, applied as a whole.
import type { RawGraphJson as RawGraphJsonState } from './useRawGraphJson';

export function RawGraphJson({ raw }: { raw: RawGraphJsonState }) {
  return (
    <section className="graph-raw">
      <button type="button" className="graph-link-button" onClick={raw.toggle}>
        {raw.open ? '收起原始图' : '高级：编辑原始图 JSON'}
      </button>
      {raw.open && (
        <>
          <textarea rows={14} className="graph-mono" value={raw.text} onChange={(event) => raw.edit(event.target.value)} />
          {raw.error && (
            <p role="alert" className="graph-field-error">
              {raw.error}
            </p>
          )}
          <button type="button" className="btn btn-sm" onClick={raw.apply}>
            应用 JSON
          </button>
        </>
      )}
    </section>
  );
}
