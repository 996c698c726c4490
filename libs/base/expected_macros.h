#pragma once

#include <expected>
#include <utility>

// Error passing in one line, for functions that return std::expected:
//
//   QM_TRY(statement.run());                              // on an error, return it
//   QM_TRY(write_file_atomic(path, bytes), StoreError::io);  // ... made a StoreError first
//   QM_ASSIGN_OR_RETURN(auto row, statement.step());      // the value, or return the error
//   QM_ASSIGN_OR_RETURN(clip.title, read_title(row));     // into a variable that exists
//
// The error leaves as std::unexpected(error), or std::unexpected(map(error)) when a map (a
// function name or a lambda) is given, so it converts to any std::expected whose error type can
// be built from it. QM_ASSIGN_OR_RETURN is more than one statement: never the unbraced body of an
// if, else or loop. Anything with operator! and error() works as the tested value. A temporary
// result gives up its value and error by move, a named one by copy. Ordinary functions only: a
// coroutine uses the QM_CO_ forms below.

#define QM_TRY(expr, ...)                                                                                            \
  do {                                                                                                               \
    auto&& qm_try_result = (expr);                                                                                   \
    if (!qm_try_result)                                                                                              \
      return std::unexpected(__VA_OPT__(__VA_ARGS__)(std::forward<decltype(qm_try_result)>(qm_try_result).error())); \
  } while (false)

#define QM_ASSIGN_OR_RETURN(lhs, expr, ...) \
  QM_ASSIGN_OR_RETURN_AT(QM_EXPECTED_JOIN(qm_assign_result_, __LINE__), lhs, expr __VA_OPT__(, ) __VA_ARGS__)

#define QM_ASSIGN_OR_RETURN_AT(result, lhs, expr, ...)                                                          \
  auto&& result = (expr);                                                                                       \
  if (!result) return std::unexpected(__VA_OPT__(__VA_ARGS__)(std::forward<decltype(result)>(result).error())); \
  lhs = *std::forward<decltype(result)>(result)

#define QM_EXPECTED_JOIN(a, b) QM_EXPECTED_JOIN_NOW(a, b)
#define QM_EXPECTED_JOIN_NOW(a, b) a##b

// The same for coroutines (a command's task), leaving with co_return:
//
//   QM_CO_ASSIGN_OR_RETURN(auto id, call.required<std::string>("id"));
//   QM_CO_ASSIGN_OR_RETURN(auto rows, co_await runtime::blocking(call.runtime(), run), task_failure);
//   QM_CO_TRY(check_places(places));
//
// The tested value is held by value in the coroutine's frame (a temporary moved in, a named
// result copied), so nothing refers to a temporary across a suspension.

#define QM_CO_TRY(expr, ...)                                                                   \
  do {                                                                                         \
    auto qm_co_try_result = (expr);                                                            \
    if (!qm_co_try_result)                                                                     \
      co_return std::unexpected(__VA_OPT__(__VA_ARGS__)(std::move(qm_co_try_result).error())); \
  } while (false)

#define QM_CO_ASSIGN_OR_RETURN(lhs, expr, ...) \
  QM_CO_ASSIGN_OR_RETURN_AT(QM_EXPECTED_JOIN(qm_co_assign_result_, __LINE__), lhs, expr __VA_OPT__(, ) __VA_ARGS__)

#define QM_CO_ASSIGN_OR_RETURN_AT(result, lhs, expr, ...)                                     \
  auto result = (expr);                                                                       \
  if (!result) co_return std::unexpected(__VA_OPT__(__VA_ARGS__)(std::move(result).error())); \
  lhs = *std::move(result)
