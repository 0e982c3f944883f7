// Reading arrays from a reply through the formatted I/O engine, beside references over the same bytes:
// - a list of 100,000 reals written "%+.8E," scanned with "%,#lf" into a double array, beside strtod and
//   std::from_chars over the same text (figures: reference time / engine time, the engine's throughput
//   as a share of the reference's);
// - a definite block of 10^6 big-endian doubles scanned with "%#Zb", beside a fused copy with byte swap.
// The reply reaches the engine through the session's buffer (CInstrBuffer) from a device in this process
// that hands it over in pieces as a TCP stream would: at most 1460 bytes (one Ethernet segment) per device
// read of the text, the block's bytes as they are asked for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/recording_error_reporter.h"
#include "fakes/unused_low_level_io.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/instr_buffer.h"
#include "ratio_report.h"

namespace {

constexpr int kRounds = 7;
constexpr int kReals = 100'000;
constexpr int kDoubles = 1'000'000;
constexpr size_t kTextSegment = 1460;

// One reply, handed out in pieces of at most `segment` bytes per read; the message ends after its last byte.
class StreamDevice final : public UnusedLowLevelIo {
 public:
  StreamDevice(std::string_view reply, size_t segment) : m_reply(reply), m_segment(segment) {}

  HRESULT LowLevelReadNoPoll(BYTE* pBuf, LONG count, LONG* pcbRead, LONG) override {
    const size_t n = std::min({static_cast<size_t>(count), m_segment, m_reply.size() - m_next});
    std::memcpy(pBuf, m_reply.data() + m_next, n);
    m_next += n;
    *pcbRead = static_cast<LONG>(n);
    return m_next < m_reply.size() ? MoreDataStatus : S_OK;
  }
  HRESULT SetTerminationCharacterEnabled(bool) override { return S_OK; }
  HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) override {
    *pbEnabled = true;
    return S_OK;
  }
  HRESULT SetSendEndEnabled(bool) override { return S_OK; }
  HRESULT GetSendEndEnabled(bool* pbEnabled) override {
    *pbEnabled = true;
    return S_OK;
  }

 private:
  std::string_view m_reply;
  size_t m_segment;
  size_t m_next = 0;
};

struct Replies {
  std::string list;  // "+1.23456789E+00,...\n"
  std::vector<double> listValues;
  std::string block;  // "#7" "8000000", the payload, "\n"
  size_t payload = 0;  // where the block's payload starts
  std::vector<double> blockValues;

  Replies() {
    for (int k = 0; k < kReals; ++k) {
      char text[32];
      std::snprintf(text, sizeof text, "%+.8E", (k - kReals / 2) * 1.2345678e-3);
      list += text;
      list += k + 1 < kReals ? "," : "\n";
      listValues.push_back(std::strtod(text, nullptr));
    }
    const std::string length = std::to_string(kDoubles * sizeof(double));
    block = "#" + std::to_string(length.size()) + length;
    payload = block.size();
    for (int k = 0; k < kDoubles; ++k) {
      blockValues.push_back(k * 0.5 - 1e5);
      uint64_t bits;
      std::memcpy(&bits, &blockValues.back(), sizeof bits);
      bits = __builtin_bswap64(bits);
      block.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
    block += "\n";
  }
};

// Scans the reply through a fresh buffer over a fresh device, as each new reply would be read.
void EngineScan(benchmark::State& state, const std::string& reply, size_t segment, const char* format,
                const std::vector<double>& expected) {
  std::vector<double> values(expected.size());
  for (auto _ : state) {
    StreamDevice device(reply, segment);
    RecordingErrorReporter reporter;
    CInstrBuffer buffer(&device, &reporter, "\n", "\n");
    int32_t count = static_cast<int32_t>(values.size());
    const FormatArg list[] = {&count, values.data()};
    FormatArgs args(list);
    if (CFormattedIo::ScanV(&buffer, nullptr, format, args) != S_OK) state.SkipWithError("the scan failed");
    benchmark::DoNotOptimize(values.data());
  }
  if (values != expected) state.SkipWithError("the scan read other values");
}

// The references parse the same text: each number, then its separator.
template <class Parse>
void ReferenceParse(benchmark::State& state, const Replies& replies, Parse&& parse) {
  std::vector<double> values(kReals);
  for (auto _ : state) {
    const char* p = replies.list.data();
    const char* end = p + replies.list.size();
    for (double& value : values) p = parse(p, end, &value) + 1;
    benchmark::DoNotOptimize(values.data());
  }
  if (values != replies.listValues) state.SkipWithError("the reference parse read other values");
}

void FusedSwapCopy(benchmark::State& state, const Replies& replies) {
  std::vector<double> values(kDoubles);
  const char* payload = replies.block.data() + replies.payload;
  for (auto _ : state) {
    for (int k = 0; k < kDoubles; ++k) {
      uint64_t bits;
      std::memcpy(&bits, payload + k * sizeof bits, sizeof bits);
      bits = __builtin_bswap64(bits);
      std::memcpy(&values[k], &bits, sizeof bits);
    }
    benchmark::DoNotOptimize(values.data());
  }
  if (values != replies.blockValues) state.SkipWithError("the reference copy read other values");
}

}  // namespace

int main(int argc, char** argv) {
  const Replies replies;
  const std::vector<Measurement> measurements{
      {"EngineList", 30,
       [&](benchmark::State& state) { EngineScan(state, replies.list, kTextSegment, "%,#lf", replies.listValues); }},
      {"Strtod", 30,
       [&](benchmark::State& state) {
         ReferenceParse(state, replies, [](const char* p, const char*, double* value) {
           char* end = nullptr;
           *value = std::strtod(p, &end);
           return static_cast<const char*>(end);
         });
       }},
      {"FromChars", 30,
       [&](benchmark::State& state) {
         ReferenceParse(state, replies, [](const char* p, const char* end, double* value) {
           if (*p == '+') ++p;  // from_chars takes no plus sign
           return std::from_chars(p, end, *value).ptr;
         });
       }},
      {"EngineBlock", 60,
       [&](benchmark::State& state) { EngineScan(state, replies.block, SIZE_MAX, "%#Zb", replies.blockValues); }},
      {"FusedSwapCopy", 60, [&](benchmark::State& state) { FusedSwapCopy(state, replies); }},
  };
  // Each figure: the reference's time over the engine's, the engine's throughput as a share of the
  // reference's.
  return RunRounds(argc, argv, kRounds, measurements,
                   {{"FromChars", "EngineList", ">= 0.5"},
                    {"Strtod", "EngineList", ">= 1"},
                    {"FusedSwapCopy", "EngineBlock", ">= 0.5"}});
}
