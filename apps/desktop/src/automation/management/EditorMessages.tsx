// What a save or a generation in the script and recording editors told: a
// notice, a failure or both. They stand at the top right of the editor,
// level with its way back and above the header's buttons that caused them,
// each on one line (its whole text in its title). They take no room of their
// own: no empty band waits under the header for them, and neither the header's
// buttons nor the form below move when one comes or goes.
import { ErrorText } from '../../ui/ErrorText';

export function EditorMessages({ notice, error }: { notice: string | null; error: string | null }) {
  if (notice === null && error === null) return null;
  return (
    <div className="editor-messages">
      {notice !== null ? (
        <p className="alert automation-notice" role="status">
          <span title={notice}>{notice}</span>
        </p>
      ) : null}
      {error !== null ? (
        <ErrorText>
          <span title={error}>{error}</span>
        </ErrorText>
      ) : null}
    </div>
  );
}
