#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quillmar::test {

// What an awaited route answered, once it has.
template<typename T>
struct Awaited {
    bool done = false;
    std::optional<T> value;
};

namespace detail {

template<typename T>
QCoro::Task<> record(QCoro::Task<std::optional<T>> task, std::shared_ptr<Awaited<T>> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

} // namespace detail

// Awaits `task` in the background and tells what it answered.
template<typename T>
std::shared_ptr<Awaited<T>> watch(QCoro::Task<std::optional<T>> task)
{
    auto out = std::make_shared<Awaited<T>>();
    detail::record(std::move(task), out);
    return out;
}

} // namespace quillmar::test
