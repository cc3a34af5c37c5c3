// The account editor (the view; its state and flows are useAccountEditor, its
// choices useEditorChoices and its summary editorSummary):
// creating an account ("/accounts/new") or editing one
// ("/accounts/{id}/edit"); both return to the account list.
import { PlatformPicker } from '../../platforms';
import { OS_LABELS, type Account } from '../../api/records/accountRecord';
import { BackLink } from '../../ui/BackLink';
import { ErrorText } from '../../ui/ErrorText';
import { RetryAlert } from '../../ui/QueryState';
import { Select } from '../../ui/Select';
import { userAgent, withFingerprintMode } from './editorForm';
import { editorSummary } from './editorSummary';
import { useAccountEditor } from './useAccountEditor';
import { useEditorChoices } from './useEditorChoices';
import { lookupStatusText } from './useEditorExitIp';
import './accountEditor.css';
import { errorMessage } from '../../foundation/errorMessage';

export function AccountEditorPage({ account }: { account: Account | null }) {
  const { proxies, groupOptions, proxyOptions } = useEditorChoices();
  const { navigation, creating, state, setState, error, saving, chosenProxy, lookup, editablePolicy, config, set, savable, save, pending } =
    useAccountEditor(account, proxies.proxies);
  const { locale, timezone, position, helpTexts } = editorSummary({
    account,
    config,
    pending,
    userDataMode: state.userDataMode,
    fingerprintMode: state.fingerprintMode,
  });

  return (
    <section className="account-editor" aria-labelledby="page-title">
      <BackLink label="返回账号列表" onClick={navigation.returnToAccounts} />
      <header className="page-header">
        <div>
          <p className="page-eyebrow">账号管理</p>
          <h1 id="page-title">{creating ? '创建账号' : '编辑账号'}</h1>
          <p className="page-description">
            {creating ? '配置一个独立、安全且可协作使用的浏览器环境' : '更新账号配置，指纹与数据策略在下次启动时生效'}
          </p>
        </div>
      </header>

      <form
        className="editor-cards"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <section className="editor-card" aria-labelledby="editor-basic">
          <h2 id="editor-basic">
            <span className="editor-step">1</span>基本信息
          </h2>
          <p className="page-description">用于团队识别和整理账号</p>
          <div className="editor-grid">
            <label className="field">
              <span className="field-label">账号名称</span>
              <input
                className="input"
                value={state.displayName}
                maxLength={120}
                placeholder="例如：品牌旗舰店"
                onChange={(event) => set({ displayName: event.target.value })}
              />
            </label>
            <Select label="所属分组" value={state.groupId} options={groupOptions} onChange={(groupId) => set({ groupId })} />
            <PlatformPicker value={state.platform} onChange={(platform) => set({ platform })} disabled={!creating} />
            {creating ? (
              <fieldset className="editor-choice">
                <legend className="field-label">环境 OS</legend>
                {(
                  [
                    ['windows', 'Windows 11 · x64'],
                    ['macos', 'macOS 15 · Apple Silicon'],
                  ] as const
                ).map(([os, hint]) => (
                  <label key={os} className={state.environmentOs === os ? 'editor-option is-chosen' : 'editor-option'}>
                    <input
                      type="radio"
                      name="environmentOs"
                      checked={state.environmentOs === os}
                      onChange={() => set({ environmentOs: os })}
                    />
                    <span>{OS_LABELS[os]}</span>
                    <span className="account-subline">{hint}</span>
                  </label>
                ))}
              </fieldset>
            ) : (
              <div className="field">
                <span className="field-label">环境 OS</span>
                <span className="editor-locked">{OS_LABELS[state.environmentOs]}</span>
              </div>
            )}
          </div>
          <p className="editor-note">平台和环境 OS 创建后不可修改</p>
        </section>

        <section className="editor-card" aria-labelledby="editor-fingerprint">
          <h2 id="editor-fingerprint">
            <span className="editor-step">2</span>浏览器指纹
          </h2>
          <fieldset className="editor-choice" disabled={!editablePolicy}>
            <legend className="field-label">指纹模式</legend>
            {(
              [
                ['fixed', '固定指纹', '每次使用相同指纹，并保留浏览器数据'],
                ['per_session', '每次启动变化', '每次新会话生成指纹，会话内保持稳定'],
              ] as const
            ).map(([mode, title, hint]) => (
              <label key={mode} className={state.fingerprintMode === mode ? 'editor-option is-chosen' : 'editor-option'}>
                <input
                  type="radio"
                  name="fingerprintMode"
                  checked={state.fingerprintMode === mode}
                  onChange={() => setState((current) => withFingerprintMode(current, mode))}
                />
                <span>{title}</span>
                <span className="account-subline">{hint}</span>
              </label>
            ))}
          </fieldset>
          <div className="field">
            <span className="field-label">浏览器数据</span>
            {state.fingerprintMode === 'fixed' ? (
              <span className="editor-locked">始终保留</span>
            ) : (
              <label className="editor-check">
                <input
                  type="checkbox"
                  disabled={!editablePolicy}
                  checked={state.userDataMode === 'persistent'}
                  onChange={(event) => set({ userDataMode: event.target.checked ? 'persistent' : 'ephemeral' })}
                />
                {' 保留浏览器数据'}
              </label>
            )}
          </div>
          {!editablePolicy ? <p className="editor-note">账号空闲且没有待恢复数据时，才可修改指纹与数据策略。</p> : null}
          <ul className="editor-help">
            {helpTexts.map((text) => (
              <li key={text}>{text}</li>
            ))}
          </ul>
          <dl className="editor-summary">
            {(
              [
                ['浏览器', 'Chromium 153'],
                ['语言', locale],
                ['时区', timezone],
                ['地理位置', position],
                ['User Agent', userAgent(state.environmentOs)],
              ] as const
            ).map(([term, value]) => (
              <div key={term}>
                <dt>{term}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
          {creating ? (
            <div className="editor-lookup">
              <span className={lookup.status === 'failed' ? 'editor-lookup-text is-error' : 'editor-lookup-text'} role="status">
                {lookupStatusText(state.connectionMode, chosenProxy !== null, lookup)}
              </span>
              <button
                type="button"
                className="btn btn-sm"
                disabled={lookup.status === 'running' || (state.connectionMode === 'proxy' && chosenProxy === null)}
                onClick={lookup.rerun}
              >
                重新检测
              </button>
            </div>
          ) : null}
        </section>

        <section className="editor-card" aria-labelledby="editor-network">
          <h2 id="editor-network">
            <span className="editor-step">3</span>网络连接
          </h2>
          <p className="page-description">为这个账号选择独立的网络出口</p>
          <fieldset className="editor-choice">
            <legend className="visually-hidden">连接方式</legend>
            {(
              [
                ['direct', '直连', '使用当前设备网络'],
                ['proxy', '使用代理', '绑定一个已有代理'],
              ] as const
            ).map(([mode, title, hint]) => (
              <label key={mode} className={state.connectionMode === mode ? 'editor-option is-chosen' : 'editor-option'}>
                <input
                  type="radio"
                  name="connectionMode"
                  checked={state.connectionMode === mode}
                  onChange={() => set({ connectionMode: mode })}
                />
                <span>{title}</span>
                <span className="account-subline">{hint}</span>
              </label>
            ))}
          </fieldset>
          {state.connectionMode === 'proxy' ? (
            proxies.isError && !proxies.proxies ? (
              <RetryAlert
                text={`代理列表加载失败：${errorMessage(proxies.error)}`}
                busy={proxies.isFetching}
                onRetry={() => void proxies.refetch()}
              />
            ) : proxies.proxies && proxies.proxies.length === 0 ? (
              <p className="editor-note">暂无代理，请先在代理管理中添加，或选择直连。</p>
            ) : (
              <Select
                label="选择代理"
                value={state.networkProfileId || null}
                options={proxyOptions}
                placeholder="选择一个代理"
                searchable
                onChange={(networkProfileId) => set({ networkProfileId })}
              />
            )
          ) : null}
        </section>

        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="editor-buttons">
          <button type="button" className="btn" onClick={navigation.returnToAccounts}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={!savable}>
            {saving ? '保存中…' : creating ? '创建账号' : '保存修改'}
          </button>
        </div>
      </form>
    </section>
  );
}
