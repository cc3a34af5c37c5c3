import { useEffect } from 'react';

function setMeta(name: string, content: string): () => void {
  let meta = document.head.querySelector<HTMLMetaElement>(`meta[name="${name}"]`);
  const created = meta === null;
  const previous = meta?.content ?? null;
  if (!meta) {
    meta = document.createElement('meta');
    meta.name = name;
    document.head.append(meta);
  }
  meta.content = content;
  const element = meta;
  return () => {
    if (created) element.remove();
    else if (previous !== null) element.content = previous;
  };
}

/** While a public page is shown: its title, no indexing, no referrer, the body class; all restored when left. */
export function usePublicPageHead(title: string): void {
  useEffect(() => {
    const previousTitle = document.title;
    document.title = `Ostrelin — ${title}`;
    return () => void (document.title = previousTitle);
  }, [title]);
  useEffect(() => {
    const restoreRobots = setMeta('robots', 'noindex, nofollow');
    const restoreReferrer = setMeta('referrer', 'no-referrer');
    const hadClass = document.body.classList.contains('public-invitation');
    document.body.classList.add('public-invitation');
    return () => {
      restoreRobots();
      restoreReferrer();
      if (!hadClass) document.body.classList.remove('public-invitation');
    };
  }, []);
}
