// One visitor made of several lambdas, for std::visit over the window's
// event and request variants:
//
//   std::visit(Overloaded{[&](const A&) { ... }, [&](const B&) { ... }}, value);
#pragma once

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
