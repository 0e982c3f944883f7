// libFuzzer target of the scan engine. The first input byte picks one of the formats the driver scans
// replies with (and its targets) and how the device splits the reply; the rest is the reply, fed through
// CInstrBuffer by the scripted device. Engine errors are expected; crashes, sanitizer reports, leaks and
// hangs are findings.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "fakes/scan_targets.h"
#include "formatted_io/formatted_io.h"
#include "scripted_reply.h"

namespace {

struct FuzzFormat {
  const char* format;
  const char* codes;  // targets, as in scan_targets.h
};

constexpr FuzzFormat kFormats[] = {
    {"%lf", "d"},
    {"%f", "f"},
    {"%d", "i"},
    {"%hd", "h"},
    {"%bd", "b"},
    {"%Id", "I"},
    {"%x", "i"},
    {"%o", "i"},
    {"%3d%d", "i i"},
    {"%@Hd", "i"},
    {"%@Qd", "i"},
    {"%@Bd", "i"},
    {"%@1d", "i"},
    {"%@3lf", "d"},
    {"%@HId", "I"},
    {"%@Hlf", "d"},
    {"%{QuvelleFunctionEnum}[^\n]", "i"},
    {"%{QuvelleTriggerSourceEnum}s", "i"},
    {"%{QuvelleFunctionEnum}Qs", "i"},
    {"%{VARIANT_BOOL}qs", "h"},
    {"%{QuvelleFunctionEnum}#s", "#0 i"},
    {"%d,%$Ct", "i s"},
    {"%#$Cs", "#12 s"},
    {"%$Cs %$Cs", "s s"},
    {"%s", "c"},
    {"%10s%s", "c c"},
    {"%T", "c"},
    {"%$BT", "B"},
    {"%t", "c"},
    {"%$Bt", "B"},
    {"%[^,],%[^,]", "c c"},
    {"%5[0-9]", "c"},
    {"%[-+.0-9eE]", "c"},
    {"%c", "c"},
    {"%4c", "c"},
    {"%#c", "#3 c"},
    {"%*d,%lf", "d"},
    {"%lf,%lf", "d d"},
    {"%d, %d", "i i"},
    {" V%d", "i"},
    {"%*s %T", "c"},
    {"%s%c%d", "c c i"},
    {"%*2147483647c%d", "i"},
    {"%#$Cs%#s", "#2147483647 s #16 c"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ScriptedReply reply(kFormats, data, size);
  const FuzzFormat& format = reply.format;

  ScanTargets targets;
  const std::vector<FormatArg> list = targets.Args(format.codes);
  FormatArgs args(list);
  CFormattedIo::ScanV(&reply.buffer, &reply.enums, format.format, args);
  reply.buffer.ClearReadBuffer();
  return 0;
}
