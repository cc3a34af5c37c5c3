// The page "素材管理": the organisation's images, videos and PDFs, with
// uploads, preview, download, rename and delete.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type ComponentType } from 'react';

import { useSignedIn } from '../workspace/workspaceContext';
import { FilePickButton } from '../ui/FilePickButton';
import { PlusIcon } from '../ui/icons';
import { SearchField } from '../ui/SearchField';
import { Pager } from '../ui/Pager';
import { Select } from '../ui/Select';
import { useDebouncedValue } from '../ui/useDebouncedValue';
import { QueryState } from '../ui/QueryState';
import { AttachmentPreviewDialog } from './AttachmentPreviewDialog';
import { DeleteMediaDialog } from './DeleteMediaDialog';
import { MediaCard } from './MediaCard';
import { ACCEPTED_MEDIA_TYPES, type MediaItem } from './mediaItem';
import { mediaQueryKeys, useMediaList } from './mediaQueries';
import { MEDIA_PAGE_SIZE, type MediaFilter } from './mediaService';
import { RenameMediaDialog } from './RenameMediaDialog';
import { UploadPanel } from './UploadPanel';
import { useUploadTasks } from './useUploadTasks';
import './media.css';

const KIND_OPTIONS = [
  { value: '', label: '全部类型' },
  { value: 'image', label: '图片' },
  { value: 'video', label: '视频' },
  { value: 'document', label: 'PDF 文档' },
] as const;

const SOURCE_OPTIONS = [
  { value: '', label: '全部来源' },
  { value: 'manual_upload', label: '手动上传' },
  { value: 'ai_generation', label: 'AI 生成' },
] as const;

const SEARCH_DELAY_MS = 250;

/** What the page hands the image studio (the AI area's, composed in by the frame). */
export interface ImageStudioProps {
  scope: string;
  /** The library image to edit, or null to generate new images. */
  source: MediaItem | null;
  writer: boolean;
  onClose(): void;
}

export interface MediaLibraryPageProps {
  imageStudio: ComponentType<ImageStudioProps>;
}

type Dialogs = { preview: MediaItem } | { rename: MediaItem } | { remove: MediaItem } | { studio: MediaItem | null } | null;

export function MediaLibraryPage({ imageStudio: ImageStudio }: MediaLibraryPageProps) {
  const { scope, permissions } = useSignedIn();
  const writer = permissions.operate;
  const queryClient = useQueryClient();
  const [searchText, setSearchText] = useState('');
  const search = useDebouncedValue(searchText.slice(0, 200), SEARCH_DELAY_MS);
  const [filter, setFilter] = useState<MediaFilter>({ search: '', kind: '', source: '', offset: 0 });
  const [dialog, setDialog] = useState<Dialogs>(null);

  useEffect(() => setFilter((current) => (current.search === search ? current : { ...current, search, offset: 0 })), [search]);

  const list = useMediaList(scope, filter);
  const reload = () => queryClient.invalidateQueries({ queryKey: mediaQueryKeys.all });
  const uploads = useUploadTasks({ onBatchEnd: () => void reload() });

  const filtered = filter.search !== '' || filter.kind !== '' || filter.source !== '';
  const items = list.data?.items ?? [];
  const total = list.data?.total ?? 0;

  const afterDelete = (media: MediaItem) => {
    queryClient.removeQueries({ queryKey: mediaQueryKeys.access(scope, media.id) });
    setDialog(null);
    if (items.length === 1 && filter.offset > 0)
      setFilter((current) => ({ ...current, offset: Math.max(0, current.offset - MEDIA_PAGE_SIZE) }));
    void reload();
  };

  return (
    <section className="media-page" aria-labelledby="page-title">
      <header className="page-header page-header-top">
        <div>
          <h1 id="page-title">素材管理</h1>
          <p className="page-description">集中管理团队素材，随时上传与创作</p>
        </div>
        <div className="media-header-actions">
          <button type="button" className="btn" onClick={() => setDialog({ studio: null })}>
            {writer ? 'AI 生成图片' : 'AI 创作记录'}
          </button>
          {writer ? (
            <FilePickButton
              className="btn btn-primary"
              disabled={uploads.busy}
              accept={ACCEPTED_MEDIA_TYPES.join(',')}
              inputLabel="选择要上传的素材"
              onPick={(files) => {
                if (files.length > 0) uploads.add(files, { dropFinished: true });
              }}
            >
              <PlusIcon />
              上传素材
            </FilePickButton>
          ) : null}
        </div>
      </header>

      <UploadPanel tasks={uploads.tasks} busy={uploads.busy} onRetry={uploads.retry} onClear={uploads.clearFinished} />

      <div className="page-toolbar">
        <SearchField value={searchText} maxLength={200} placeholder="搜索素材名称" onChange={setSearchText} />
        <Select
          ariaLabel="素材类型"
          compact
          value={filter.kind}
          options={KIND_OPTIONS}
          onChange={(kind) => setFilter((current) => ({ ...current, kind, offset: 0 }))}
        />
        <Select
          ariaLabel="素材来源"
          compact
          value={filter.source}
          options={SOURCE_OPTIONS}
          onChange={(source) => setFilter((current) => ({ ...current, source, offset: 0 }))}
        />
        <button type="button" className="btn" disabled={list.isFetching} onClick={() => void list.refetch()}>
          刷新素材
        </button>
      </div>

      <QueryState
        query={list}
        className="page-state"
        loading="正在加载素材…"
        failure="素材加载失败，请重试"
        keepData
        showRefreshFailure
        reserveMessages
        empty={
          items.length === 0 ? (
            <div className="page-state media-empty">
              <p className="page-empty-title">{filtered ? '没有找到匹配的素材' : '素材库还是空的'}</p>
              <p>{filtered ? '试试其他名称或筛选条件' : '上传图片、视频或 PDF，也可以使用 AI 生成图片。'}</p>
            </div>
          ) : null
        }
      >
        <>
          <p className="page-total">共 {total} 个素材</p>
          <ul className="card-grid media-grid">
            {items.map((media) => (
              <MediaCard
                key={media.id}
                media={media}
                scope={scope}
                writer={writer}
                onPreview={() => setDialog({ preview: media })}
                onRename={() => setDialog({ rename: media })}
                onDelete={() => setDialog({ remove: media })}
                onAiEdit={() => setDialog({ studio: media })}
              />
            ))}
          </ul>
          <Pager
            offset={filter.offset}
            pageSize={MEDIA_PAGE_SIZE}
            total={total}
            disabled={list.isFetching}
            onChange={(offset) => setFilter((current) => ({ ...current, offset }))}
          />
        </>
      </QueryState>

      {dialog && 'studio' in dialog ? (
        <ImageStudio scope={scope} source={dialog.studio} writer={writer} onClose={() => setDialog(null)} />
      ) : null}
      {dialog && 'preview' in dialog ? <AttachmentPreviewDialog media={dialog.preview} onClose={() => setDialog(null)} /> : null}
      {dialog && 'rename' in dialog ? (
        <RenameMediaDialog
          media={dialog.rename}
          onClose={() => setDialog(null)}
          onRenamed={() => {
            setDialog(null);
            void reload();
          }}
        />
      ) : null}
      {dialog && 'remove' in dialog ? (
        <DeleteMediaDialog media={dialog.remove} onClose={() => setDialog(null)} onDeleted={() => afterDelete(dialog.remove)} />
      ) : null}
    </section>
  );
}
