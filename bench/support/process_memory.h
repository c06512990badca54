// The benchmarks' own memory, as the kernel reports it for this process.
#pragma once

#include <fstream>
#include <string>

namespace ampertrace::bench
{

// A "Vm..." field of /proc/self/status in kB: VmRSS (resident now) by
// default, VmHWM (resident at its peak); -1 when there is none.
inline long processMemoryKb(const std::string &field = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

} // namespace ampertrace::bench
