// What a page that failed while drawing shows instead of a blank window: a
// Chinese message, the error's own text for support, and a way back. Each
// route has one (the frame around it stays), and the root has one for
// failures of the frame itself.
import { useNavigate, useRouteError, type RouteObject } from 'react-router';

import '../../ui/LoadingScreen.css';

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function RouteErrorPage({ root = false }: { root?: boolean }) {
  const error = useRouteError();
  const navigate = useNavigate();
  return (
    <div className="loading-screen route-error" role="alert">
      <p className="loading-text">{root ? 'Ostrelin 遇到意外问题' : '此页面遇到意外问题，暂时无法显示'}</p>
      <p className="route-error-detail">错误信息：{describe(error)}</p>
      <div className="loading-actions">
        <button type="button" className="btn btn-primary" onClick={() => navigate('/accounts')}>
          返回账号列表
        </button>
        <button type="button" className="btn" onClick={() => window.location.reload()}>
          重新加载
        </button>
      </div>
    </div>
  );
}

/** The route with its own error page (and its children's, unless they have one). */
export function withErrorPage(route: RouteObject, root = false): RouteObject {
  return { ...route, errorElement: <RouteErrorPage root={root} /> } as RouteObject;
}
