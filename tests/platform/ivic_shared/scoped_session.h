// A session of the library for one test, disposed at the end of the scope unless the test disposed it.
#pragma once

#include <gtest/gtest.h>

#include "ivic_shared/ivi_session.h"
#include "support/printers.h"

class ScopedSession {
 public:
  ScopedSession() { EXPECT_HR(VI_SUCCESS, IviSession_New(&handle_)); }
  ~ScopedSession() { IviSession_Dispose(handle_); }
  ScopedSession(const ScopedSession&) = delete;
  ScopedSession& operator=(const ScopedSession&) = delete;

  ViSession handle() const { return handle_; }

 private:
  ViSession handle_ = VI_NULL;
};
