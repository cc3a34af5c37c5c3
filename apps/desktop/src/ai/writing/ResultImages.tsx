// The pictures of an image generation and how each joins the content: in
// place of the edited image while that is still attached, as a new
// attachment below the limit, or as a new attachment that becomes the cover.
// An import the service may have carried out put the picture into the media
// library: that picture is not offered again (a second import would store a
// second copy), whichever view shows it later, until the library's list has
// been read again (`libraryImports`). One the service took nothing of tells
// why and offers the picture again. An import under way runs on the query
// client, so the result view shown again meanwhile waits for it.
import { useQueryClient } from '@tanstack/react-query';

import { wasNotTakenOn } from '../../api/keptRequestIds';
import { UNKNOWN_OUTCOME_TEXT } from '../../api/unknownOutcome';
import { useSharedWrite } from '../../api/useSharedWrite';

import { MAX_ATTACHMENTS, type AiImage } from '../../contents';
import { libraryImports, mediaQueryKeys } from '../../media';
import type { ResultImage } from '../aiRecords';
import { importGuarded, importMutationKey, importPicture } from '../pictureImports';
import { SourceImage } from '../SourceImage';
import { aiFailureText } from '../submission';
import { WebImage } from '../WebImage';
import type { Notice } from './notice';

export const SOURCE_GONE = '原图已不在当前附件中，请作为新附件添加。';
export const ATTACHMENTS_FULL = '每条内容最多 40 个附件，请先移除部分附件。';

type Placement = 'replace' | 'add' | 'cover';

const DONE: Record<Placement, string> = {
  replace: '已替换原图，请保存内容。',
  add: '已加入附件，请保存内容。',
  cover: '已加入附件并设为封面，请保存内容。',
};

export interface ResultImagesProps {
  scope: string;
  generationId: string;
  images: ResultImage[];
  /** The edited image, for an edit. */
  sourceId: string | null;
  sourceName: string;
  attachedIds: readonly string[];
  disabled: boolean;
  onAddImage(image: AiImage): void;
  onImporting(importing: boolean): void;
  onNotice(notice: Notice): void;
}

export function ResultImages(props: ResultImagesProps) {
  const { scope, generationId, sourceId, attachedIds } = props;
  const queryClient = useQueryClient();
  const imports = libraryImports(queryClient, scope);
  const imported = useSharedWrite(importMutationKey(scope, generationId), (index: number) => importPicture(imports, generationId, index));
  const importing = imported.running;
  const sourceAttached = sourceId !== null && attachedIds.includes(sourceId);

  const place = async (index: number, placement: Placement) => {
    if (importing || props.disabled || importGuarded(imports, generationId, index)) return;
    if (placement === 'replace' && !sourceAttached) return props.onNotice({ text: SOURCE_GONE, error: true });
    if (placement !== 'replace' && attachedIds.length >= MAX_ATTACHMENTS) return props.onNotice({ text: ATTACHMENTS_FULL, error: true });
    props.onImporting(true);
    try {
      const media = await imported.send(index);
      props.onAddImage({ media, replaceId: placement === 'replace' && sourceId ? sourceId : undefined, cover: placement === 'cover' });
      props.onNotice({ text: DONE[placement], error: false });
    } catch (error) {
      if (wasNotTakenOn(error)) {
        props.onNotice({ text: `${aiFailureText(error)}。可再次尝试加入图片。`, error: true });
      } else {
        // The picture tells it below itself, wherever it is shown again.
        void queryClient.invalidateQueries({ queryKey: mediaQueryKeys.all });
      }
    } finally {
      props.onImporting(false);
    }
  };

  const busy = importing || props.disabled;
  return (
    <section className="ai-images">
      {sourceId !== null ? (
        <figure className="ai-figure">
          <figcaption>原图</figcaption>
          <SourceImage
            scope={props.scope}
            mediaId={sourceId}
            name={props.sourceName}
            loadingText="正在加载原图…"
            failedText="原图暂时无法加载"
          />
        </figure>
      ) : null}
      {sourceId !== null && !sourceAttached ? <p className="ai-muted">{SOURCE_GONE}</p> : null}
      {props.images.map((image, index) => {
        const label = `配图 ${index + 1}`;
        const guarded = importGuarded(imports, generationId, index);
        const locked = busy || guarded;
        return (
          <figure key={index} className="ai-figure" aria-label={label}>
            <figcaption>{label}</figcaption>
            <WebImage url={image.url} alt={label} />
            <div className="ai-actions">
              {sourceId !== null ? (
                <button
                  type="button"
                  className="btn btn-sm btn-primary"
                  disabled={locked || !sourceAttached}
                  onClick={() => void place(index, 'replace')}
                >
                  替换原图
                </button>
              ) : null}
              <button type="button" className="btn btn-sm" disabled={locked} onClick={() => void place(index, 'add')}>
                {sourceId !== null ? '作为新附件添加' : '加入附件'}
              </button>
              <button type="button" className="btn btn-sm" disabled={locked} onClick={() => void place(index, 'cover')}>
                设为封面
              </button>
            </div>
            {guarded && !importing ? (
              <p className="alert alert-error" role="alert">
                {UNKNOWN_OUTCOME_TEXT}
              </p>
            ) : null}
          </figure>
        );
      })}
    </section>
  );
}
