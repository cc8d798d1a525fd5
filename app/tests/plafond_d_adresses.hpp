// A cap on the test process's address space, for tests that a reader never reads a file whole.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

// The address space capped at what the process holds now plus `marge` until the end of the scope:
// a file read whole past that fails to allocate instead of taking the machine's memory.
class PlafondDAdresses {
 public:
  explicit PlafondDAdresses(std::uint64_t marge) {
    ::getrlimit(RLIMIT_AS, &avant_);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit r = avant_;
    r.rlim_cur = std::min<rlim_t>(pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + marge, avant_.rlim_max);
    EXPECT_EQ(::setrlimit(RLIMIT_AS, &r), 0);
  }
  PlafondDAdresses(const PlafondDAdresses&) = delete;
  PlafondDAdresses& operator=(const PlafondDAdresses&) = delete;
  ~PlafondDAdresses() { ::setrlimit(RLIMIT_AS, &avant_); }

 private:
  rlimit avant_{};
};
