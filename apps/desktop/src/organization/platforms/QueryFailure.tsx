// A failed load: its message and "重试".
export function QueryFailure({ error, onRetry }: { error: Error; onRetry(): void }) {
  return (
    <p className="alert alert-error pc-failure" role="alert">
      <span>{error.message}</span>
      <button type="button" className="btn btn-sm" onClick={onRetry}>
        重试
      </button>
    </p>
  );
}
