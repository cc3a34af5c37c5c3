// Which coroutine forms GCC 12 miscompiles: each form runs alone under
// AddressSanitizer (scripts/check-coroutine-forms). `Owned` owns heap memory,
// so a second destruction is a double free that ASan reports.
#include <boost/asio.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace asio = boost::asio;
using asio::awaitable;

struct Owned {  // a class with constructors
  std::unique_ptr<int> p;
  Owned() : p(new int(1)) {}
  Owned(const Owned& o) : p(new int(*o.p)) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(Owned&&) noexcept = default;
};
struct Aggregate {  // no constructors: made by aggregate initialisation
  Owned member;
  int operator()() const { return *member.p; }
};

awaitable<int> by_value(Owned o) { co_return *o.p; }
awaitable<int> by_reference(const Owned& o) { co_return *o.p; }
template <class F>
awaitable<int> call(F f) {
  co_return f();
}
awaitable<Owned> make() { co_return Owned{}; }

// The forms; those marked "double free" are the ones GCC 12.2 gets wrong.
awaitable<void> form(int n) {
  Owned local;
  bool yes = true;
  switch (n) {
    case 1: (void)co_await by_value(Owned{}); break;                    // fine
    case 2: (void)co_await by_value(std::move(local)); break;           // fine
    case 3: (void)co_await by_reference(Owned{}); break;                // fine
    case 4: co_await make(); break;                                     // fine (discarded result)
    case 5: (void)co_await call([&local] { return *local.p; }); break;  // fine (captures a reference)
    case 6: {
      auto task = [o = Owned{}] { return *o.p; };
      (void)co_await call(std::move(task));
      break;
    }                                                                    // fine
    case 7: (void)co_await call([o = Owned{}] { return *o.p; }); break;  // double free (owning closure)
    case 8: (void)co_await call(Aggregate{}); break;                     // double free (aggregate)
    case 9: {
      Owned o = yes ? co_await make() : Owned{};
      (void)o;
      break;
    }                                                                // double free (?: result)
    case 10: (void)co_await by_value(yes ? Owned{} : local); break;  // double free (?: result)
    case 11: {
      Owned o;
      if (yes) o = co_await make();
      (void)o;
      break;
    }  // fine (if instead of ?:)
  }
}

int main(int argc, char** argv) {
  asio::io_context io;
  asio::co_spawn(io, form(argc > 1 ? std::atoi(argv[1]) : 0), asio::detached);
  io.run();
  std::puts("clean");
}
