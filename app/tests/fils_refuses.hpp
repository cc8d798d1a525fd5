// Thread creation made to fail in the test's own process, as at the system's limit on threads.
#pragma once

#include <pthread.h>

#include <cstddef>

#include <gtest/gtest.h>

namespace essai {

// While it lives, no new thread of this process can start: each asks for a stack larger than any
// address space, so the system refuses it (EAGAIN) as it does at its limit on threads — for root
// too, whom that limit does not bind.
class FilsRefuses {
 public:
  FilsRefuses() {
    EXPECT_EQ(::pthread_getattr_default_np(&avant_), 0);
    pthread_attr_t enorme;
    ::pthread_attr_init(&enorme);
    EXPECT_EQ(::pthread_attr_setstacksize(&enorme, std::size_t{1} << 50), 0);
    EXPECT_EQ(::pthread_setattr_default_np(&enorme), 0);
    ::pthread_attr_destroy(&enorme);
  }
  FilsRefuses(const FilsRefuses&) = delete;
  FilsRefuses& operator=(const FilsRefuses&) = delete;
  ~FilsRefuses() {
    ::pthread_setattr_default_np(&avant_);
    ::pthread_attr_destroy(&avant_);
  }

 private:
  pthread_attr_t avant_{};
};

}  // namespace essai
