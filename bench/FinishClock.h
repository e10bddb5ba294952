// llvmpipe's timer queries mean nothing, so every GPU time here is wall time between two
// points at which the GL pipeline has drained: glFinish, then a steady-clock reading.
#pragma once

#include <GL/glew.h>

#include <chrono>

namespace qpbench {

inline std::chrono::steady_clock::time_point finishAndRead()
{
    glFinish();
    return std::chrono::steady_clock::now();
}

inline double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Milliseconds from a drained pipeline before `work` to a drained pipeline after it.
template <typename Work>
double timedMs(const Work& work)
{
    const auto start = finishAndRead();
    work();
    return millisecondsBetween(start, finishAndRead());
}

}  // namespace qpbench
