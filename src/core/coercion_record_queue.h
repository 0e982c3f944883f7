// Coercion records, oldest first. Nothing in this driver appends records; GetNextCoercionRecord reads them.
#pragma once

#include <deque>
#include <string>

#include "comrt/types.h"

class CCoercionRecordQueue {
 public:
  explicit CCoercionRecordQueue(LONG capacity) : m_lCapacity(capacity) {}
  // Removes and returns the oldest record; an empty queue gives "".
  std::string TakeOldest() {
    if (m_records.empty()) return {};
    std::string oldest = std::move(m_records.front());
    m_records.pop_front();
    return oldest;
  }
  LONG Capacity() const { return m_lCapacity; }

 private:
  std::deque<std::string> m_records;
  LONG m_lCapacity;
};
