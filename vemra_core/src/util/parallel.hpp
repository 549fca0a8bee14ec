// Running independent pieces of work on several threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vemra {

// Calls work(0), ..., work(count - 1), each once, on up to `count` threads
// (this one among them), and returns when all have returned. Falls back to
// this thread alone when no further thread can be started (no resources or
// no memory for its start-up). When calls
// throw, all the others still run, and then the first exception in call
// order (internal stops included) is thrown here.
void run_in_parallel(size_t count, const std::function<void(size_t)>& work);

}  // namespace vemra
