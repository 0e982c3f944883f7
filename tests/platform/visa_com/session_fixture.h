// A session opened through the resource manager on a test listener, with the instrument's end accepted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "comrt/class_table.h"
#include "support/hang_bound.h"
#include "support/printers.h"
#include "support/taken_error.h"
#include "test_peer.h"
#include "visa_com/visa_com.h"

// What one read gave; bytes stays empty when status is a failure.
struct ReadResult {
  Status status;
  std::string bytes;
};

// Each test starts with message_ and peer_ as the two ends of one loopback connection. Members are
// destroyed in reverse order, so message_ gives up its reference before the peer and the listener
// close.
class SessionTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here keeps gtest from running the test body, so tests need not check the
  // setup again.
  void SetUp() override {
    ASSERT_TRUE(listener_.listening());
    CComPtr<IResourceManager> manager;
    ASSERT_EQ(Status{CoCreateInstance(CLSID_ResourceManager, nullptr, CLSCTX_ALL, IResourceManager::iid,
                                      reinterpret_cast<void**>(&manager))},
              Status{S_OK});
    CComPtr<IVisaSession> session;
    ASSERT_EQ(Status{manager->Open(CComBSTR(listener_.ResourceName()), visa::kNoLock, 2000, nullptr, &session)},
              Status{S_OK});
    // The local pointers are released when SetUp returns; message_ has its own reference, which
    // keeps the session alive.
    ASSERT_EQ(Status{session.QueryInterface(&message_)}, Status{S_OK});
    // Open returns before anyone accepts, because the kernel completes the connection in the
    // listener's backlog. That is why one thread can do both steps in this order.
    peer_ = listener_.Accept();
    ASSERT_EQ(Status{message_->put_Timeout(kTimeoutMs)}, Status{S_OK});
  }

  void EnableTermChar(bool on) {
    ASSERT_EQ(Status{message_->put_TerminationCharacterEnabled(on ? VARIANT_TRUE : VARIANT_FALSE)}, Status{S_OK});
  }

  // Read, as bytes; a failed read's error text is in errorText_.
  ReadResult Read(LONG count) {
    SAFEARRAY* array = nullptr;
    ReadResult result{{message_->Read(count, &array)}, {}};
    if (FAILED(result.status.value)) {
      errorText_ = TakeError().description;
      EXPECT_EQ(array, nullptr);
      return result;
    }
    if (!array) {
      ADD_FAILURE() << "a successful read without an array";
      return result;
    }
    const ULONG length = SafeArrayElementCount(array);
    EXPECT_LE(length, static_cast<ULONG>(count));
    // The array belongs to this caller, so its bytes are copied out before it is destroyed.
    result.bytes.assign(static_cast<const char*>(array->pvData), length);
    SafeArrayDestroy(array);
    return result;
  }

  // The same read through IMessageBytes, into memory of the test's, with the read's own timeout.
  ReadResult ReadBytes(LONG count, LONG timeout) {
    CComPtr<IMessageBytes> bytes;
    EXPECT_EQ(Status{message_.QueryInterface(&bytes)}, Status{S_OK});
    if (!bytes) return {{E_NOINTERFACE}, {}};
    std::string memory(static_cast<size_t>(count) + 1, '\xEE');  // one byte more, which must stay
    LONG got = -1;
    ReadResult result{{bytes->ReadBytes(count, timeout, reinterpret_cast<BYTE*>(memory.data()), &got)}, {}};
    EXPECT_EQ(memory.back(), '\xEE');
    if (FAILED(result.status.value)) {
      errorText_ = TakeError().description;
      // got started at -1, so 0 shows that the failed call did write the count.
      EXPECT_EQ(got, 0);
      return result;
    }
    EXPECT_TRUE(got >= 0 && got <= count) << got;
    // The EXPECT above does not end the method, so got is clamped: with a count of 10, a wrong 12
    // takes 10 bytes and a wrong -1 takes none, and the copy stays inside memory.
    result.bytes.assign(memory.data(), static_cast<size_t>(std::clamp(got, LONG{0}, count)));
    return result;
  }

  std::string Peer() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

  static constexpr LONG kTimeoutMs = 1000;
  TestListener listener_;
  TestPeer peer_;
  CComPtr<IMessage> message_;
  std::string errorText_;
};
