// libFuzzer target of the binary block and list scans. The first input byte picks one format (and its
// targets) and how the device splits the reply; the rest is the reply, fed through CInstrBuffer by the
// scripted device. Engine errors are expected; crashes, sanitizer reports, leaks and hangs are findings.
// Every array holds the count the format is given, so a write beyond it is a finding too.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/safearray.h"
#include "formatted_io/block_header.h"
#include "formatted_io/formatted_io.h"
#include "scripted_reply.h"

namespace {

constexpr int32_t kCount = 16;
constexpr int32_t kWidth = 7;  // of the char list elements

// The target of a format: codes b h l I f d (numbers), s (std::string), B (BSTR), c (char elements), S (a
// SAFEARRAY), k (seek a block header), none for suppressed.
struct FuzzFormat {
  const char* format;
  char target;
};

constexpr FuzzFormat kFormats[] = {
    {"%#b", 'b'},        {"%#hb", 'h'},         {"%#lb", 'l'},       {"%#Ib", 'I'},
    {"%#zb", 'f'},       {"%#Zb", 'd'},         {"%$SZb", 'S'},      {"%$Shb", 'S'},
    {"%*b", 0},          {"%#hb,%#hb", 'h'},    {"%#y", 'b'},        {"%#!olly", 'l'},
    {"%$Shy", 'S'},      {"%*y", 0},            {"", 'k'},           {"%,#lf", 'd'},
    {"%,#f", 'f'},       {"%(s)#d", 'l'},       {"%(,;)#Id", 'I'},   {"%@H,#hd", 'h'},
    {"%3,#bd", 'b'},     {"%,$Slf", 'S'},       {"%(st)$Sd", 'S'},   {"%*,#d", 0},
    {"%,#$Cs", 's'},     {"%(s)#$CQs", 's'},    {"%,#$Cqs", 's'},    {"%,#$Bs", 'B'},
    {"%,$S$Bs", 'S'},    {"%7,#s", 'c'},        {"%(n)$S$Bs", 'S'},  {"%{QuvelleTriggerSourceEnum},#s", 'l'},
    {"%{VARIANT_BOOL},$Ss", 'S'}, {"%{QuvelleFunctionEnum}(;)#Qs", 'l'},
};

struct Targets {
  int32_t count = kCount;
  uint8_t b[kCount] = {};
  int16_t h[kCount] = {};
  int32_t l[kCount] = {};
  int64_t I[kCount] = {};
  float f[kCount] = {};
  double d[kCount] = {};
  std::string s[kCount];
  BSTR B[kCount] = {};
  char c[kCount * (kWidth + 1)] = {};
  SAFEARRAY* S = nullptr;

  ~Targets() {
    for (BSTR text : B) SysFreeString(text);
    SafeArrayDestroy(S);
  }

  std::vector<FormatArg> Args(char target) {
    switch (target) {
      case 'b': return {&count, b};
      case 'h': return {&count, h, &count, h};
      case 'l': return {&count, l};
      case 'I': return {&count, I};
      case 'f': return {&count, f};
      case 'd': return {&count, d};
      case 's': return {&count, s};
      case 'B': return {&count, B};
      case 'c': return {&count, std::span<char>(c)};
      case 'S': return {&S};
      default: return {&count};
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ScriptedReply reply(kFormats, data, size);
  const FuzzFormat& format = reply.format;

  Targets targets;
  if (format.target == 'k') {
    BlockHeader header;
    ReadBlockHeader(&reply.buffer, true, &header);
  } else {
    const std::vector<FormatArg> list = targets.Args(format.target);
    FormatArgs args(list);
    CFormattedIo::ScanV(&reply.buffer, &reply.enums, format.format, args);
  }
  reply.buffer.ClearReadBuffer();
  return 0;
}
