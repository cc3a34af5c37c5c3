// The list's inline network binding (managers, non-archived rows): the
// searchable selector and the tooltip that explains the binding.
import { useId, useState } from "react";

import type { ProxyView } from "../../proxies";
import { Select } from "../../ui/Select";
import type { Account } from "../accountRecord";
import { bindingEditable, bindingOptions, bindingTooltip, bindingUpdate, bindingValue } from "../networkBinding";

export interface NetworkBindingCellProps {
  account: Account;
  proxies: readonly ProxyView[] | undefined;
  proxiesLoading: boolean;
  proxiesFailed: boolean;
  pending: boolean;
  updating: boolean;
  onChange(fields: ReturnType<typeof bindingUpdate>): void;
}

/** The tooltip's first line is its heading; later lines with "：" are a term and its value. */
export function BindingTooltip({ lines, id }: { lines: readonly string[]; id: string }) {
  const [heading, ...rest] = lines;
  return (
    <div className="binding-tooltip" role="tooltip" id={id}>
      <p className="binding-tooltip-heading">{heading}</p>
      <dl>
        {rest.map((line, index) => {
          const split = line.indexOf("：");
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
    </div>
  );
}

export function NetworkBindingCell({ account, proxies, proxiesLoading, proxiesFailed, pending, updating, onChange }: NetworkBindingCellProps) {
  const tooltipId = useId();
  const [shown, setShown] = useState(false);
  const value = bindingValue(account, proxies);
  const disabled = !bindingEditable(account) || pending || updating || proxiesLoading;
  return (
    <div
      className="binding-cell"
      onPointerEnter={() => setShown(true)}
      onPointerLeave={() => setShown(false)}
      onFocus={() => setShown(true)}
      onBlur={() => setShown(false)}
    >
      <Select
        compact
        searchable
        ariaLabel={`${account.displayName} 的连接方式`}
        ariaDescribedBy={tooltipId}
        value={value}
        options={bindingOptions(account, proxies, proxiesFailed)}
        disabled={disabled}
        searchPlaceholder="搜索代理"
        onChange={(choice) => {
          if (choice !== value) onChange(bindingUpdate(choice));
        }}
      />
      <div hidden={!shown}>
        <BindingTooltip id={tooltipId} lines={bindingTooltip(account, proxies, true)} />
      </div>
    </div>
  );
}
