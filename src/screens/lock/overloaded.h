#pragma once

namespace quillmar {

// One visitor out of several lambdas, for std::visit over the PIN check's outcomes.
template<class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
// C++20 deduces this by itself, but clang 14 does not yet implement aggregate deduction.
template<class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

} // namespace quillmar
