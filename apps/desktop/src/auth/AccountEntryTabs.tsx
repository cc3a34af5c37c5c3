export type EntryTab = 'login' | 'register' | 'join';

const TABS: Array<{ tab: EntryTab; label: string }> = [
  { tab: 'login', label: '登录' },
  { tab: 'register', label: '创建团队' },
  { tab: 'join', label: '加入团队' },
];

/** The three ways in: sign in, create a team, join a team. */
export function AccountEntryTabs({ current, onChange }: { current: EntryTab; onChange: (tab: EntryTab) => void }) {
  return (
    <nav className="entry-tabs" aria-label="账号入口">
      {TABS.map(({ tab, label }) => (
        <button
          key={tab}
          type="button"
          className={tab === current ? 'entry-tab is-current' : 'entry-tab'}
          aria-current={tab === current ? 'page' : undefined}
          onClick={() => onChange(tab)}
        >
          {label}
        </button>
      ))}
    </nav>
  );
}
