// The list's inline network binding (managers, non-archived rows): the
// searchable selector and the tooltip that explains the binding.
import { useId, useMemo, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { Select } from '../../ui/Select';
import type { Account } from '../../api/records/accountRecord';
import { bindingEditable, bindingOptions, bindingTooltip, bindingUpdate, bindingValue, type ProxyChoices } from '../networkBinding';

export interface NetworkBindingCellProps {
  account: Account;
  proxies: ProxyChoices;
  proxiesLoading: boolean;
  proxiesFailed: boolean;
  pending: boolean;
  updating: boolean;
  onChange(fields: ReturnType<typeof bindingUpdate>): void;
}

/** The tooltip's first line is its heading; later lines with "：" are a term and its value. */
export function BindingTooltip({ lines, id, anchor }: { lines: readonly string[]; id: string; anchor: DOMRect | null }) {
  const [heading, ...rest] = lines;
  // Drawn at a fixed place under its cell, outside the table's scrolling box.
  const style = anchor ? { top: anchor.bottom + 6, left: anchor.left } : undefined;
  return portal(
    <div className="binding-tooltip" role="tooltip" id={id} hidden={!anchor} style={style}>
      <p className="binding-tooltip-heading">{heading}</p>
      <dl>
        {rest.map((line, index) => {
          const split = line.indexOf('：');
          return split < 0 ? (
            <p key={index} className="binding-tooltip-note">
              {line}
            </p>
          ) : (
            <div key={index} className="binding-tooltip-row">
              <dt>{line.slice(0, split)}</dt>
              <dd>{line.slice(split + 1)}</dd>
            </div>
          );
        })}
      </dl>
    </div>,
  );
}

const portal = (node: ReactNode) => createPortal(node, document.body);

/**
 * The anchor box while the pointer is over the element or the focus is in it
 * (not in a menu it opened elsewhere in the page), else null. A press hides
 * the tooltip so that it never covers the menu it explains.
 */
export function useTooltipAnchor() {
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  const show = (event: { currentTarget: Element; target: EventTarget }) => {
    if (event.currentTarget.contains(event.target as Node)) setAnchor(event.currentTarget.getBoundingClientRect());
  };
  const hide = () => setAnchor(null);
  return {
    anchor,
    handlers: { onPointerEnter: show, onPointerLeave: hide, onPointerDown: hide, onFocus: show, onBlur: hide },
  };
}

export function NetworkBindingCell({
  account,
  proxies,
  proxiesLoading,
  proxiesFailed,
  pending,
  updating,
  onChange,
}: NetworkBindingCellProps) {
  const tooltipId = useId();
  const { anchor, handlers } = useTooltipAnchor();
  const value = bindingValue(account, proxies);
  // The proxy list's own options, unless this row adds a line of its own.
  const options = useMemo(() => bindingOptions(value, proxies, proxiesFailed), [value, proxies, proxiesFailed]);
  const disabled = !bindingEditable(account) || pending || updating || proxiesLoading;
  return (
    <div className="binding-cell" {...handlers}>
      <Select
        compact
        searchable
        ariaLabel={`${account.displayName} 的连接方式`}
        ariaDescribedBy={tooltipId}
        value={value}
        options={options}
        disabled={disabled}
        searchPlaceholder="搜索代理"
        onChange={(choice) => {
          if (choice !== value) onChange(bindingUpdate(choice));
        }}
      />
      <BindingTooltip id={tooltipId} anchor={anchor} lines={bindingTooltip(account, proxies, true)} />
    </div>
  );
}
