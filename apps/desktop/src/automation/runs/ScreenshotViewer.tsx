// One saved screenshot of a run: its download link and preview, read on
// demand because the service's addresses expire.
import { useState } from 'react';

import { failureText } from '../../foundation/failureText';
import { webAddress } from '../../media';
import { automationApi } from '../../automation-engine';
import { ErrorText } from '../../ui/ErrorText';

export const EXPIRED_SCREENSHOT_TEXT = '截图链接可能已过期，请刷新截图链接';

interface Access {
  download: string | null;
  preview: string | null;
}

export interface ScreenshotViewerProps {
  runId: string;
  /** The screenshot's id: a step's "artifactId" or the run's "failureScreenshotId". */
  screenshotId: string;
}

/**
 * "查看截图" reads the screenshot's addresses ("刷新截图链接" reads them
 * again). Only http(s) addresses become the link "下载截图" or the preview,
 * both without referrer; any other address, or a preview that fails to load,
 * shows that the link may have expired.
 */
export function ScreenshotViewer({ runId, screenshotId }: ScreenshotViewerProps) {
  const [access, setAccess] = useState<Access | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [previewFailed, setPreviewFailed] = useState(false);

  const load = async () => {
    setLoading(true);
    setError(null);
    try {
      const answer = await automationApi.getAutomationScreenshot(runId, screenshotId);
      setAccess({ download: webAddress(answer?.downloadUrl), preview: webAddress(answer?.previewUrl) });
      setPreviewFailed(false);
    } catch (failure) {
      setError(failureText(failure, '读取截图失败，请重试'));
    } finally {
      setLoading(false);
    }
  };

  const expired = access !== null && (!access.download || !access.preview || previewFailed);

  return (
    <div className="screenshot-viewer">
      <div className="screenshot-viewer-actions">
        <button type="button" className="btn btn-sm" disabled={loading} onClick={() => void load()}>
          {loading ? '读取截图…' : access ? '刷新截图链接' : '查看截图'}
        </button>
        {access?.download ? (
          <a className="btn btn-sm btn-ghost" href={access.download} target="_blank" rel="noopener noreferrer" referrerPolicy="no-referrer">
            下载截图
          </a>
        ) : null}
      </div>
      {error ? <ErrorText>{error}</ErrorText> : null}
      {expired ? <p className="alert alert-warning">{EXPIRED_SCREENSHOT_TEXT}</p> : null}
      {access?.preview && !previewFailed ? (
        <img
          className="screenshot-viewer-preview"
          src={access.preview}
          alt="此步骤保存的页面截图"
          referrerPolicy="no-referrer"
          onError={() => setPreviewFailed(true)}
        />
      ) : null}
    </div>
  );
}
