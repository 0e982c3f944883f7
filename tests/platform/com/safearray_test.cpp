/*
 * Exercises the SAFEARRAY calls the way client code uses them: create an array, ask for its
 * bounds, put and get elements, resize, lock, copy and destroy it. The tests build their own
 * arrays and share no state. Element indices count from the lower bound of their dimension, while
 * dimension numbers start at 1. Access to the raw data locks the array, and resizing or destroying
 * it is refused until that access ends.
 */
#include "comrt/safearray.h"

#include <gtest/gtest.h>

#include "comrt/variant.h"

TEST(SafeArray, VectorBoundsAndType) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 3);
  ASSERT_NE(psa, nullptr);
  LONG lower = -1, upper = -1;
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetDim(psa), 1);
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  EXPECT_EQ(vt, VT_R8);
  // A vector has one dimension, so asking for the second must fail.
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, EmptyVectorHasUpperBoundBelowLower) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(psa, nullptr);
  LONG upper = 0;
  SafeArrayGetUBound(psa, 1, &upper);
  // The upper bound is lower + count - 1, here 0 + 0 - 1 = -1, so a loop from lower to upper runs
  // zero times.
  EXPECT_EQ(upper, -1);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, RedimKeepsElementsAndZeroesNewOnes) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    LONG value = 10 + i;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
  }
  // The sizes run 3, 10, 17 and so on up to 997, so index 995 below is inside the final array.
  for (ULONG size = 3; size < 1000; size += 7) {
    SAFEARRAYBOUND bound{size, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &bound), S_OK);
  }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 10);
  EXPECT_EQ(data[1], 11);
  EXPECT_EQ(data[2], 0);
  EXPECT_EQ(data[995], 0);
  SAFEARRAYBOUND bound{1, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bound), DISP_E_ARRAYISLOCKED);
  // The refused destroy leaves the array alive, so it still has to be destroyed at the end.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(psa);
  EXPECT_EQ(SafeArrayRedim(psa, &bound), S_OK);
  EXPECT_EQ(SafeArrayElementCount(psa), 1u);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, BstrElementsAreCopiedAndFreed) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  CComBSTR text("reading");
  LONG index = 1;
  // A BSTR is passed as itself, not by address as the LONG was above; the read below does take an
  // address.
  ASSERT_EQ(SafeArrayPutElement(psa, &index, text.m_str), S_OK);
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
  // Different pointers prove a copy, which the caller must free.
  EXPECT_NE(out, text.m_str);
  EXPECT_EQ(BstrToAnsi(out), "reading");
  SysFreeString(out);
  index = 2;
  EXPECT_EQ(SafeArrayGetElement(psa, &index, &out), DISP_E_BADINDEX);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  SafeArrayDestroy(psa);  // the copy owns its own strings
  index = 1;
  ASSERT_EQ(SafeArrayGetElement(copy, &index, &out), S_OK);
  EXPECT_EQ(BstrToAnsi(out), "reading");
  SysFreeString(out);
  SafeArrayDestroy(copy);
}

TEST(SafeArray, TwoDimensionsCountAndBounds) {
  // A bound is {count, lower}: indices 0 to 1, then 1 to 3, which makes 2 * 3 = 6 elements.
  const SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I2, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2);
  EXPECT_EQ(SafeArrayElementCount(psa), 6u);
  LONG lower = 0;
  SafeArrayGetLBound(psa, 2, &lower);
  EXPECT_EQ(lower, 1);
  // The last element, first dimension first; swapped, the 3 would fall outside 0 to 1.
  const LONG at[2] = {1, 3};
  SHORT value = 7, back = 0;
  EXPECT_EQ(SafeArrayPutElement(psa, at, &value), S_OK);
  EXPECT_EQ(SafeArrayGetElement(psa, at, &back), S_OK);
  EXPECT_EQ(back, 7);
  SafeArrayDestroy(psa);
}
