// An account's detail address: the account is read first; while reading, or
// when reading fails, the loading screen offers "重试" and the way back.
import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";

import { accountsApi } from "../../api/service";
import { LoadingScreen } from "../../ui/LoadingScreen";
import { useWorkspace } from "../workspace/WorkspaceProvider";
import { PlaceholderPage } from "./PlaceholderPage";

interface AccountSummary {
  id: string;
  displayName: string;
}

export function AccountDetailRoute() {
  const { accountId = "" } = useParams();
  const { returnToAccounts } = useWorkspace();
  const account = useQuery({
    queryKey: ["accounts", "detail", accountId],
    queryFn: () => accountsApi.get<AccountSummary>(accountId),
  });
  if (!account.data) {
    return (
      <LoadingScreen
        error={account.error ? account.error.message : null}
        onRetry={() => void account.refetch()}
        onBack={returnToAccounts}
      />
    );
  }
  return <PlaceholderPage title={account.data.displayName} />;
}
