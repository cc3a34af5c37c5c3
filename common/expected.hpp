// Early return of errors held in std::expected.
//
//   OSTRELIN_TRY(auto value, read_something());      // in a function
//   OSTRELIN_CO_TRY(auto value, co_await fetch());   // in a coroutine
//
// On failure the enclosing function returns std::unexpected(error).
#pragma once

#include <expected>
#include <utility>

#define OSTRELIN_CONCAT_INNER(a, b) a##b
#define OSTRELIN_CONCAT(a, b) OSTRELIN_CONCAT_INNER(a, b)

#define OSTRELIN_TRY_IMPL(tmp, ret, decl, expr)          \
  auto tmp = (expr);                                     \
  if (!tmp) ret std::unexpected(std::move(tmp).error()); \
  decl = std::move(*tmp)

#define OSTRELIN_TRY(decl, expr) OSTRELIN_TRY_IMPL(OSTRELIN_CONCAT(ostrelin_try_, __LINE__), return, decl, expr)
#define OSTRELIN_CO_TRY(decl, expr) OSTRELIN_TRY_IMPL(OSTRELIN_CONCAT(ostrelin_try_, __LINE__), co_return, decl, expr)
