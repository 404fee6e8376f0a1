// Runs test work on a thread of its own. Unlike std::async's, the returned future does not wait
// for the thread when destroyed, so a test that gives up on a stuck worker fails instead of
// hanging; the stuck thread is left behind (the test has failed by then).
#pragma once

#include <future>
#include <thread>
#include <type_traits>
#include <utility>

template <typename Work>
auto StartWorker(Work work) -> std::future<std::invoke_result_t<Work&>>
{
    std::packaged_task<std::invoke_result_t<Work&>()> task(std::move(work));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    return result;
}
