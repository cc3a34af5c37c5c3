/*
 * Turns the save dialog's callback into an awaitable. The handler lives on the heap, and the
 * dialog's answer is posted to the handler's own executor before the handler runs.
 */
#include "apps/desktop/shell/lib/save_path.hpp"

#include <memory>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace shell {

namespace asio = boost::asio;
using Choice = std::optional<std::filesystem::path>;

asio::awaitable<Choice> ask_save_path(window_layer::SaveDialog& dialog,
                                      const window_layer::SaveDialogRequest& request) {
  auto initiation = [&dialog, &request](auto handler) {
    // A shared pointer holds the handler, so the lambda that captures it stays copyable.
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    dialog.show(request, [shared](Choice choice) {
      auto executor = asio::get_associated_executor(*shared);
      // Posting rather than calling resumes the coroutine on its executor, not on the thread the
      // dialog answers from.
      asio::post(executor, [shared, choice = std::move(choice)]() mutable { (*shared)(std::move(choice)); });
    });
  };
  // The initiation holds dialog and request by reference, so both must outlive this wait.
  Choice choice =
      co_await asio::async_initiate<decltype(asio::use_awaitable), void(Choice)>(initiation, asio::use_awaitable);
  co_return choice;
}

}  // namespace shell
