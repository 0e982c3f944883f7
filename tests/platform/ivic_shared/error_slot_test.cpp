/*
 * Checks the error slots behind IviSession_SetError, IviSession_GetError and
 * IviSession_ClearError: one for each session, and one for each thread, which a VI_NULL handle
 * selects. The tests put a code and text in a slot and read them back, either through Read, which
 * passes on a case's size and null pointers, or through ErrorText, which brings enough room and so
 * also empties the slot. The tests run on one main thread and share its slot, so a test that sets
 * it takes the error out again.
 */
#include <array>
#include <barrier>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ivic_shared/ivi_session.h"
#include "scoped_session.h"
#include "support/printers.h"

namespace {

using support::PrintTo;

constexpr ViStatus kCode = static_cast<ViStatus>(0xBFFA0010u);
constexpr char kText[] = "Invalid value for parameter.";
// Counts the NUL: 28 characters and the NUL make 29, which is both the smallest size that fits and
// the status a smaller read returns.
constexpr ViStatus kNeeded = sizeof kText;
// Differs from kCode and VI_SUCCESS, so a code that still has this value was not written.
constexpr ViStatus kUntouchedCode = 0x12345678;
constexpr char kGuard = 0x5A;

struct BufferCase {
  const char* name;
  ViInt32 bufferSize;
  bool nullBuffer;
  bool nullCode;
  ViStatus expected;
  const char* written;  // null: nothing written
  bool keeps;           // the slot still holds the error afterwards
};

// A size of 1 already counts as room: the call stores just the NUL, returns 29 and gives the error
// up. A size of 28 stores 27 characters and the NUL. A size of 0 or below, or a null buffer, only
// asks for the size and leaves the error in place.
const BufferCase kBufferCases[] = {
    {"NullBufferAndSizeZero", 0, true, false, kNeeded, nullptr, true},
    {"SizeZero", 0, false, false, kNeeded, nullptr, true},
    {"NegativeSize", -1, false, false, kNeeded, nullptr, true},
    {"MostNegativeSize", INT_MIN, false, false, kNeeded, nullptr, true},
    {"NullBufferAndNegativeSize", -8, true, false, kNeeded, nullptr, true},
    {"SizeOne", 1, false, false, kNeeded, "", false},
    {"OneShort", kNeeded - 1, false, false, kNeeded, "Invalid value for parameter", false},
    {"Exact", kNeeded, false, false, VI_SUCCESS, kText, false},
    {"Larger", kNeeded + 8, false, false, VI_SUCCESS, kText, false},
    {"NullBufferWithRoom", kNeeded, true, false, kNeeded, nullptr, true},
    {"NullErrorCode", kNeeded, false, true, IVI_SESSION_ERROR_NULL_POINTER, nullptr, true},
    {"NullErrorCodeAndSizeZero", 0, false, true, IVI_SESSION_ERROR_NULL_POINTER, nullptr, true},
};

// Reads a slot into a guarded buffer; what a case expects is the whole buffer afterwards.
struct Reading {
  ViStatus status = VI_ERROR;
  ViStatus code = kUntouchedCode;
  // Holds 45 bytes while the largest case passes 37, so a write just past the given size lands on
  // guard bytes and fails the comparison.
  std::array<char, kNeeded + 16> buffer;
};

Reading Read(ViSession session, const BufferCase& c) {
  Reading reading;
  reading.buffer.fill(kGuard);
  reading.status = IviSession_GetError(session, c.bufferSize, c.nullCode ? nullptr : &reading.code,
                                       c.nullBuffer ? nullptr : reading.buffer.data());
  return reading;
}

// Takes the error out of the slot. The texts used here fit; one of 64 characters or more would
// fail the status check, as the NUL needs a byte too.
std::string ErrorText(ViSession session, ViStatus* code) {
  char text[64];
  EXPECT_HR(VI_SUCCESS, IviSession_GetError(session, sizeof text, code, text));
  return text;
}

class GetErrorBuffer : public testing::TestWithParam<BufferCase> {};

TEST_P(GetErrorBuffer, FollowsTheBufferRuleOnSessionAndThreadSlots) {
  const BufferCase& c = GetParam();
  std::array<char, kNeeded + 16> expected;
  expected.fill(kGuard);
  // Copies the NUL as well: SizeOne expects one zero byte and then 44 guard bytes. Without a
  // written text the whole buffer must still be guard bytes.
  if (c.written != nullptr)
    std::memcpy(expected.data(), c.written, std::strlen(c.written) + 1);
  const bool refused = c.expected == IVI_SESSION_ERROR_NULL_POINTER;

  ScopedSession session;
  for (const ViSession slot : {session.handle(), ViSession{VI_NULL}}) {
    SCOPED_TRACE(slot == VI_NULL ? "thread slot" : "session slot");
    ASSERT_HR(VI_SUCCESS, IviSession_SetError(slot, kCode, kText));
    const Reading reading = Read(slot, c);
    EXPECT_HR(c.expected, reading.status);
    // The code arrives even when the text is cut short or only measured; it stays untouched where
    // the case passes a null code pointer.
    EXPECT_HR(refused ? kUntouchedCode : kCode, reading.code);
    EXPECT_EQ(reading.buffer, expected);
    ViStatus code = kUntouchedCode;
    // Must come before the check of code, which this call fills.
    EXPECT_EQ(ErrorText(slot, &code), c.keeps ? kText : "") << "what the slot holds afterwards";
    EXPECT_HR(c.keeps ? kCode : VI_SUCCESS, code);
  }
}

INSTANTIATE_TEST_SUITE_P(ErrorSlots, GetErrorBuffer, testing::ValuesIn(kBufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(ErrorSlots, EachSessionAndTheThreadKeepTheirOwnUntilTakenOrCleared) {
  ScopedSession first;
  ScopedSession second;
  struct Slot {
    ViSession handle;
    ViStatus code;
    const char* text;
  };
  const Slot kSlots[] = {{first.handle(), 1, "first"}, {second.handle(), 2, "second"}, {VI_NULL, 3, "thread"}};
  // All three are filled before one is read, so two handles sharing a slot would show the later
  // text.
  for (const Slot& slot : kSlots)
    ASSERT_HR(VI_SUCCESS, IviSession_SetError(slot.handle, slot.code, slot.text));
  for (const Slot& slot : kSlots) {
    SCOPED_TRACE(slot.text);
    ViStatus code = VI_SUCCESS;
    EXPECT_EQ(ErrorText(slot.handle, &code), slot.text);
    EXPECT_EQ(code, slot.code);
    EXPECT_EQ(ErrorText(slot.handle, &code), "") << "reading hands the error over";
    EXPECT_HR(VI_SUCCESS, code);
  }

  // The reads above emptied the slots, so fill them again; clearing the first must leave the other
  // two alone.
  for (const Slot& slot : kSlots)
    ASSERT_HR(VI_SUCCESS, IviSession_SetError(slot.handle, slot.code, slot.text));
  ASSERT_HR(VI_SUCCESS, IviSession_ClearError(first.handle()));
  ViStatus code = kUntouchedCode;
  EXPECT_EQ(ErrorText(first.handle(), &code), "");
  EXPECT_HR(VI_SUCCESS, code);
  EXPECT_EQ(ErrorText(second.handle(), &code), "second");
  EXPECT_EQ(ErrorText(VI_NULL, &code), "thread");
}

TEST(ErrorSlots, ANewSessionHasNoError) {
  ScopedSession session;
  ViStatus code = kUntouchedCode;
  EXPECT_EQ(ErrorText(session.handle(), &code), "");
  EXPECT_HR(VI_SUCCESS, code);
}

TEST(ErrorSlots, KeepACopyOfTheTextAndANullTextIsEmpty) {
  ScopedSession session;
  char source[] = "before";
  ASSERT_HR(VI_SUCCESS, IviSession_SetError(session.handle(), kCode, source));
  std::strcpy(source, "after");
  ViStatus code = VI_SUCCESS;
  EXPECT_EQ(ErrorText(session.handle(), &code), "before");

  ASSERT_HR(VI_SUCCESS, IviSession_SetError(session.handle(), kCode, nullptr));
  // Asking with size 0 keeps the error, so the next read still finds its code.
  EXPECT_HR(1, IviSession_GetError(session.handle(), 0, &code, nullptr)) << "only the NUL";
  EXPECT_EQ(ErrorText(session.handle(), &code), "");
  EXPECT_HR(kCode, code);
}

TEST(ErrorSlots, ThreadsWithNullSeeTheirOwnSlot) {
  constexpr int kThreads = 2;
  std::barrier allSet(kThreads);
  std::array<std::string, kThreads> seen;
  std::array<ViStatus, kThreads> codes{};
  {
    // Declared in an inner block: the threads join at its end, before seen and codes are read.
    std::array<std::jthread, kThreads> threads;
    for (int i = 0; i < kThreads; ++i)
      threads[i] = std::jthread([&, i] {
        const std::string text = "thread " + std::to_string(i);
        IviSession_SetError(VI_NULL, i + 1, text.c_str());
        // Neither thread reads until both have set their error. Otherwise one could finish before
        // the other starts, and a slot shared by both would go unnoticed.
        allSet.arrive_and_wait();
        seen[i] = ErrorText(VI_NULL, &codes[i]);
      });
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], "thread " + std::to_string(i));
    EXPECT_EQ(codes[i], i + 1);
  }
  ViStatus code = kUntouchedCode;
  EXPECT_EQ(ErrorText(VI_NULL, &code), "") << "the main thread's slot";
}
