#pragma once

// The callables of a visit, one for each alternative:
//   std::visit(Overloaded{[](const A&) { … }, [](const B&) { … }}, value)

namespace qm {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for the compilers that do not deduce it from the initialisers (clang 16).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace qm
