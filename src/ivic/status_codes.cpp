/*
 * Translates COM statuses to C statuses and C statuses to texts. Both directions are built from
 * one message table, to which the second adds the statuses that only the C side has. The lookup
 * maps are filled on first use, and later calls only read them.
 */
#include "ivic/status_codes.h"

#include <cstdint>
#include <iterator>
#include <unordered_map>

namespace {

struct MessageStatus {
  HRESULT comStatus;
  ViStatus cStatus;
  const char* cText;
};

constexpr MessageStatus kMessageStatuses[] = {
#define MESSAGE(id, number, status, helpContext, text, cStatus, cName, cText, ...) \
  {MakeHResult(status), static_cast<ViStatus>(cStatus), cText},
#include "base/messages.def"
};

struct CSideStatus {
  ViStatus status;
  const char* text;
};

constexpr CSideStatus kCSideStatuses[] = {
#define C_STATUS(status, name, text) {static_cast<ViStatus>(status), text},
#include "ivic/c_side_statuses.def"
};

static_assert(std::size(kMessageStatuses) == 47 && std::size(kCSideStatuses) == 6);

// Every status has one text, so no C status may appear twice among the rows.
constexpr bool CStatusesDistinct() {
  // Runs at compile time: each message row is compared with the later ones and with the C-side
  // rows.
  for (size_t i = 0; i < std::size(kMessageStatuses); ++i) {
    for (size_t j = i + 1; j < std::size(kMessageStatuses); ++j)
      if (kMessageStatuses[i].cStatus == kMessageStatuses[j].cStatus) return false;
    for (const CSideStatus& own : kCSideStatuses)
      if (kMessageStatuses[i].cStatus == own.status) return false;
  }
  return true;
}
static_assert(CStatusesDistinct());

// VISA's own errors and warnings, which VISA-COM hands on as they are.
bool IsVisaStatus(HRESULT hr) {
  // The upper half alone decides: 0xBFFF0011 masks to 0xBFFF0000 and passes, while 0xBFFA0000 does
  // not.
  const uint32_t family = static_cast<uint32_t>(hr) & 0xFFFF0000u;
  return family == 0xBFFF0000u || family == 0x3FFF0000u;
}

}  // namespace

ViStatus ToViStatus(HRESULT hr) {
  if (IsVisaStatus(hr)) return hr;
  static const std::unordered_map<HRESULT, ViStatus> kByComStatus = [] {
    std::unordered_map<HRESULT, ViStatus> map;
    // Where several rows share a COM status, emplace keeps the first, so row order decides the
    // result.
    for (const MessageStatus& row : kMessageStatuses) map.emplace(row.comStatus, row.cStatus);
    return map;
  }();
  const auto found = kByComStatus.find(hr);
  // An unlisted success code gives VI_ERROR too; OpenSession tests for a negative result to catch
  // that.
  return found == kByComStatus.end() ? VI_ERROR : found->second;
}

const char* ViStatusMessage(ViStatus status) {
  static const std::unordered_map<ViStatus, const char*> kTexts = [] {
    std::unordered_map<ViStatus, const char*> map;
    for (const MessageStatus& row : kMessageStatuses) map.emplace(row.cStatus, row.cText);
    for (const CSideStatus& row : kCSideStatuses) map.emplace(row.status, row.text);
    return map;
  }();
  const auto found = kTexts.find(status);
  return found == kTexts.end() ? "" : found->second;
}
