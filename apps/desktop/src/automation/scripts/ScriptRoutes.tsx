// The two editor addresses: a new script (maybe a copy handed over by
// "修改并另存") and a saved one (the public view for a public script).
import { useQuery } from '@tanstack/react-query';
import { useLocation, useNavigate, useParams } from 'react-router';

import { viewAddress } from '../../workspace/addresses';
import { automationApi } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { copySourceOf } from './copySource';
import { PublicScriptView } from './PublicScriptView';
import { SAVED_STATUS_STATE, ScriptEditorPage } from './ScriptEditorPage';
import { automationQueryKeys } from '../library/scriptQueries';
import { isPublicScript } from '../library/scriptRules';
import { QueryFailure } from '../../ui/QueryState';
import '../management/automation.css';
import { ErrorText } from '../../ui/ErrorText';

export function NewScriptRoute() {
  const location = useLocation();
  return <ScriptEditorPage copySource={copySourceOf(location.state)} />;
}

export function SavedScriptRoute() {
  const { scriptId = '' } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const script = useQuery({
    queryKey: automationQueryKeys.script(scriptId),
    queryFn: () => automationApi.getAutomationScript(scriptId),
    refetchOnWindowFocus: false,
    retry: false,
  });
  const back = (
    <button type="button" className="btn" onClick={() => navigate(viewAddress('automation', { section: 'scripts' }))}>
      返回脚本列表
    </button>
  );

  if (script.isPending) {
    return (
      <p className="automation-state" role="status">
        正在加载脚本…
      </p>
    );
  }
  if (script.isError) {
    return (
      <QueryFailure
        className="automation-state"
        text={automationErrorText(script.error, '读取脚本失败，请重试')}
        onRetry={() => void script.refetch()}
        actions={back}
      />
    );
  }
  if (!script.data.graph) {
    return (
      <div className="automation-state">
        <ErrorText>脚本没有节点图</ErrorText>
        {back}
      </div>
    );
  }
  if (isPublicScript(script.data)) return <PublicScriptView key={script.data.id} script={script.data} />;
  const status = (location.state as Record<string, unknown> | null)?.[SAVED_STATUS_STATE];
  return <ScriptEditorPage key={script.data.id} script={script.data} initialStatus={typeof status === 'string' ? status : null} />;
}
