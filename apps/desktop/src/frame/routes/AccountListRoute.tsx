import { useWorkspace } from "../workspace/WorkspaceProvider";
import { PlaceholderPage } from "./PlaceholderPage";

/** The account list's title follows the selected group. */
export function AccountListRoute() {
  const { selectedGroup } = useWorkspace();
  const title = selectedGroup === null ? "全部账号" : selectedGroup === "ungrouped" ? "未分组" : "账号";
  return <PlaceholderPage title={title} />;
}
