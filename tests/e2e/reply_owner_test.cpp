// Every reply reaches the one who asked: the driver's calls and direct I/O share one connection, and
// neither ever takes a reply the other asked for, through COM and through the C functions alike.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/variant.h"
#include "meter_fixture.h"
#include "quvelle/quvelle.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kFrequencyQuery[] = "MEAS:FREQ?\n";
constexpr char kFrequencyReply[] = "+5.00000000E+01\n";
constexpr char kTriggerCountReply[] = "1\n";
constexpr char kIdentityReply[] = "VANTORIX,Quvelle,SN000001,1.1.0.0\n";

// What a direct read gave.
struct DirectRead {
  bool ok = false;
  bool timedOut = false;
  bool more = false;  // the reply goes on past the bytes read
  std::string bytes;
};

// A driver call that reads a number from the meter.
enum class Measurement { kResistance, kDCVoltage };

double ReadingOf(Measurement m) { return m == Measurement::kResistance ? kResistanceReading : kDCVoltageReading; }

// One road to one driver session on the meter: COM or the C functions.
class Road {
 public:
  virtual ~Road() = default;
  virtual void SetIoTimeout(LONG ms) = 0;
  // Writes the bytes as they are; true on success.
  virtual bool Write(std::string_view bytes) = 0;
  // At most count bytes of the next reply where the road reads by count; a whole reply where it does not.
  virtual DirectRead Read(size_t count) = 0;
  virtual bool ReadsByCount() const = 0;
  // The reading, or NaN when the call failed; *timedOut tells a timeout.
  virtual double Measure(Measurement m, bool* timedOut) = 0;
};

// IQuvelleSystem's byte or text transfers.
class ComRoad final : public Road {
 public:
  ComRoad(MeterEmulator* meter, bool text) : m_bText(text) {
    EXPECT_HR(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                               reinterpret_cast<void**>(&m_root)),
              S_OK);
    EXPECT_HR(m_root.QueryInterface(&m_system), S_OK);
    EXPECT_HR(m_root.QueryInterface(&m_measure), S_OK);
    EXPECT_HR(m_root.QueryInterface(&m_measureVoltage), S_OK);
    EXPECT_HR(m_root->Initialize(CComBSTR(meter->ResourceName()), VARIANT_TRUE, VARIANT_TRUE, CComBSTR("")), S_OK)
        << TakeError().description;
  }
  void SetIoTimeout(LONG ms) override { ASSERT_HR(m_system->put_IOTimeout(ms), S_OK); }
  bool Write(std::string_view bytes) override {
    if (m_bText) return SUCCEEDED(m_system->WriteString(CComBSTR(bytes)));
    SAFEARRAY* buffer = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    std::memcpy(buffer->pvData, bytes.data(), bytes.size());
    LONGLONG written = 0;
    const HRESULT hr = m_system->WriteBytes(&buffer, &written);
    SafeArrayDestroy(buffer);
    return SUCCEEDED(hr);
  }
  DirectRead Read(size_t) override {
    DirectRead read;
    HRESULT hr = S_OK;
    if (m_bText) {
      CComBSTR text;
      hr = m_system->ReadString(&text);
      read.bytes = text.ToAnsi();
    } else {
      SAFEARRAY* bytes = nullptr;
      hr = m_system->ReadBytes(&bytes);
      if (bytes) read.bytes.assign(static_cast<const char*>(bytes->pvData), SafeArrayElementCount(bytes));
      SafeArrayDestroy(bytes);
    }
    TakeError();
    read.ok = hr == S_OK;
    read.timedOut = hr == static_cast<HRESULT>(VI_ERROR_TMO);
    return read;
  }
  bool ReadsByCount() const override { return false; }
  double Measure(Measurement m, bool* timedOut) override {
    double reading = 0;
    const HRESULT hr = m == Measurement::kResistance ? m_measure->ResistanceAuto(&reading)
                                                     : m_measureVoltage->DC(10, 0.001, &reading);
    TakeError();
    *timedOut = hr == kIoTimeout;
    return hr == S_OK ? reading : std::nan("");
  }

 private:
  bool m_bText;
  CComPtr<IQuvelle> m_root;
  CComPtr<IQuvelleSystem> m_system;
  CComPtr<IQuvelleMeasure> m_measure;
  CComPtr<IQuvelleMeasureVoltage> m_measureVoltage;
};

class CRoad final : public Road {
 public:
  explicit CRoad(MeterEmulator* meter) {
    EXPECT_HR(Quvelle_InitWithOptions(meter->ResourceName().c_str(), VI_TRUE, VI_TRUE, "", &m_vi), VI_SUCCESS);
  }
  ~CRoad() override { EXPECT_HR(Quvelle_close(m_vi), VI_SUCCESS); }
  void SetIoTimeout(LONG ms) override {
    ASSERT_HR(Quvelle_SetAttributeViInt32(m_vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, ms), VI_SUCCESS);
  }
  bool Write(std::string_view bytes) override {
    ViInt64 written = 0;
    return Quvelle_viWrite(m_vi, static_cast<ViInt64>(bytes.size()), reinterpret_cast<const ViByte*>(bytes.data()),
                           &written) == VI_SUCCESS;
  }
  DirectRead Read(size_t count) override {
    DirectRead read;
    std::vector<ViByte> bytes(count);
    ViInt64 got = 0;
    const ViStatus status = Quvelle_viRead(m_vi, static_cast<ViInt64>(count), bytes.data(), &got);
    read.ok = status == VI_SUCCESS || status == VI_SUCCESS_MAX_CNT;
    read.more = status == VI_SUCCESS_MAX_CNT;
    read.timedOut = status == VI_ERROR_TMO;
    if (read.ok) read.bytes.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(got));
    return read;
  }
  bool ReadsByCount() const override { return true; }
  ViSession Session() const { return m_vi; }
  double Measure(Measurement m, bool* timedOut) override {
    ViReal64 reading = 0;
    const ViStatus status = m == Measurement::kResistance ? Quvelle_MeasureResistanceAuto(m_vi, &reading)
                                                          : Quvelle_MeasureVoltageDC(m_vi, 10.0, 0.001, &reading);
    *timedOut = status == QUVELLE_ERROR_IO_TIMEOUT;
    return status == VI_SUCCESS ? reading : std::nan("");
  }

 private:
  ViSession m_vi = VI_NULL;
};

using RoadMaker = std::unique_ptr<Road> (*)(MeterEmulator* meter);

struct RoadKind {
  const char* name;
  RoadMaker make;
};

template <class R, bool... text>
std::unique_ptr<Road> Make(MeterEmulator* meter) {
  return std::make_unique<R>(meter, text...);
}

const RoadKind kRoads[] = {
    {"ComBytes", &Make<ComRoad, false>},
    {"ComText", &Make<ComRoad, true>},
    {"C", &Make<CRoad>},
};

void PrintTo(const RoadKind& road, std::ostream* out) { *out << road.name; }

class ReplyOwner : public testing::TestWithParam<RoadKind> {
 protected:
  void SetUp() override {
    road = GetParam().make(&meter);
    road->SetIoTimeout(2000);  // a healthy meter: only a hang meets it
  }
  void TearDown() override { road.reset(); }

  // The driver's calls after whatever the test did take their own values.
  void ExpectDriverCallsRight() {
    for (const Measurement m : {Measurement::kResistance, Measurement::kDCVoltage, Measurement::kResistance}) {
      bool timedOut = false;
      EXPECT_DOUBLE_EQ(road->Measure(m, &timedOut), ReadingOf(m));
    }
  }
  // A whole reply, read by count where the road does.
  std::string ReadWhole() {
    std::string reply;
    for (DirectRead read; reply.empty() || read.more;) {
      read = road->Read(64);
      EXPECT_TRUE(read.ok);
      if (!read.ok) break;
      reply += read.bytes;
    }
    return reply;
  }

  MeterEmulator meter;
  std::unique_ptr<Road> road;
};

// Each query of one write owes its own reply, in order; the driver's next calls take theirs, also when the
// reply left unread comes after the driver's command has gone out.
TEST_P(ReplyOwner, EachQueryOfOneWriteOwesItsReply) {
  for (const bool readBoth : {false, true}) {
    SCOPED_TRACE(readBoth ? "both replies read" : "one reply read");
    meter.InjectFault(Fault{Fault::Kind::LateReply, 50ms, {}, 0, 2});
    ASSERT_TRUE(road->Write("MEAS:FREQ?\nTRIG:COUN?\n"));
    EXPECT_EQ(ReadWhole(), kFrequencyReply);
    if (readBoth) {
      EXPECT_EQ(ReadWhole(), kTriggerCountReply);
    }
    ExpectDriverCallsRight();
  }
}

// A driver query whose reply came late owes it to the driver: a direct read with no direct query owed
// drops it and waits for what comes next.
TEST_P(ReplyOwner, DirectReadNeverTakesTheDriversLateReply) {
  road->SetIoTimeout(200);
  meter.InjectFault(Fault::LateReply(350ms));
  bool timedOut = false;
  EXPECT_TRUE(std::isnan(road->Measure(Measurement::kResistance, &timedOut)));
  EXPECT_TRUE(timedOut);
  const DirectRead read = road->Read(64);
  EXPECT_FALSE(read.ok) << "took '" << read.bytes << "'";
  EXPECT_TRUE(read.timedOut);
  ASSERT_TRUE(meter.WaitForFaultDone(HangBound(1000ms)));
  road->SetIoTimeout(2000);
  ASSERT_TRUE(road->Write(kFrequencyQuery));
  EXPECT_EQ(ReadWhole(), kFrequencyReply);
  ExpectDriverCallsRight();
}

// A direct read that its timeout cut partway through a reply leaves the rest of that reply to no read.
TEST_P(ReplyOwner, DirectReadCutByItsTimeoutLeavesTheRestToNoRead) {
  road->SetIoTimeout(200);
  meter.InjectFault(Fault::PausedReply(5, 1500ms));  // the pause outlasts the read's timeout many times
  ASSERT_TRUE(road->Write("*IDN?\n"));
  const DirectRead cut = road->Read(64);
  EXPECT_TRUE(cut.timedOut);
  ASSERT_TRUE(meter.WaitForFaultDone(HangBound(1500ms)));
  const DirectRead next = road->Read(64);
  EXPECT_FALSE(next.ok) << "took '" << next.bytes << "'";
  road->SetIoTimeout(2000);
  ASSERT_TRUE(road->Write(kFrequencyQuery));
  EXPECT_EQ(ReadWhole(), kFrequencyReply);
  ExpectDriverCallsRight();
}

// Direct writes whose lines the meter reads by IEEE 488.2's rules (numbers with '#', strings, blocks, a
// line left open), then direct reads, then at once a driver call: the reads take their replies, the driver
// call its value, and its command goes out as a line of its own. Each case runs 30 times, for the races of
// a healthy meter.
struct DirectLineCase {
  const char* name;
  std::vector<std::string> writes;
  std::vector<std::string> reads;  // the replies the direct reads after the writes take, in order
  bool markerAfter;                 // a reply is still owed: the driver call gets back in step first
  bool exchangeFirst = false;       // a marker exchange comes just before the writes
};

const DirectLineCase kDirectLineCases[] = {
    {"HexNumberThenQuery", {"TRIG:COUN #H7\nMEAS:RES?\n"}, {}, true},
    {"HashInAStringThenQuery", {"DISP:TEXT \"#1\";MEAS:RES?\n"}, {}, true},
    {"BlockThenQuery", {"DATA #15hello\nMEAS:RES?\n"}, {}, true},
    {"QueryInBlockData", {"DATA #211a\nMEAS:RES?\n"}, {}, false},
    {"IndefiniteBlockEndsAtTheLineEnd", {"DATA #0abc\nMEAS:RES?\n"}, {}, true},
    {"IndefiniteBlockLeftOpen", {"DATA #0abc"}, {}, false},
    {"UnreadQueryThenADirectQuery", {"TRIG:COUN #H7\nMEAS:RES?\n", "MEAS:VOLT:DC?\n"}, {"+3.30000000E+00\n"}, false},
    {"QuestionMarkInAString", {"DISP:TEXT \"READY?\"\n"}, {}, false},
    {"LineLeftOpenAfterAQuery", {"MEAS:FREQ?\n*CLS"}, {}, true},
    {"SettingLeftOpenAfterAQuery", {"MEAS:FREQ?\nTRIG:COUN 7"}, {}, true},
    {"QueryLeftOpenIsEndedAndOwed", {"MEAS:FREQ?"}, {}, true},
    {"RepliesShapedLikeAMarkersThenAQuery", {"CONF?;CONF?\nMEAS:FREQ?\n"}, {}, true},
    {"IdentityQueriesAfterAnExchange",
     {"*IDN?;*IDN?\nMEAS:RES?\n"},
     {"VANTORIX,Quvelle,SN000001,1.1.0.0;VANTORIX,Quvelle,SN000001,1.1.0.0\n", "+1.50000000E+03\n"},
     false,
     true},
};

TEST_P(ReplyOwner, EveryLineOfADirectWriteIsReadAsTheMeterReadsIt) {
  constexpr int kRepetitions = 30;
  int wrong = 0;
  for (const DirectLineCase& c : kDirectLineCases) {
    SCOPED_TRACE(c.name);
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
      if (c.exchangeFirst) {
        ASSERT_TRUE(road->Write(kFrequencyQuery));
        bool timedOut = false;
        road->Measure(Measurement::kResistance, &timedOut);
      }
      for (const std::string& bytes : c.writes) ASSERT_TRUE(road->Write(bytes));
      for (const std::string& reply : c.reads) {
        const std::string read = ReadWhole();
        wrong += read != reply;
        EXPECT_EQ(read, reply);
      }
      // Every line with a reply has come; one without may still come, and is no marker.
      meter.ClearReceivedCommands();
      bool timedOut = false;
      const double reading = road->Measure(Measurement::kDCVoltage, &timedOut);
      wrong += reading != kDCVoltageReading;
      EXPECT_DOUBLE_EQ(reading, kDCVoltageReading) << "repetition " << repetition;
      const std::vector<std::string> received = meter.ReceivedCommands();
      EXPECT_EQ(std::count(received.begin(), received.end(), "*IDN?;*IDN?") > 0, c.markerAfter);
      for (const std::string& line : received) {
        const size_t measurement = line.find("MEAS:VOLT:DC? 10");
        EXPECT_TRUE(measurement == std::string::npos || measurement == 0) << "joined: '" << line << "'";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Replies 100 ms late leave a direct write's reply on its way when the driver's command goes out.
  meter.InjectFault(Fault{Fault::Kind::LateReply, 100ms, {}, 0, 1000});
  for (int repetition = 0; repetition < 5; ++repetition) {
    ASSERT_TRUE(road->Write(kDirectLineCases[0].writes[0]));
    bool timedOut = false;
    EXPECT_DOUBLE_EQ(road->Measure(Measurement::kDCVoltage, &timedOut), kDCVoltageReading);
  }
}

// A line left inside a string or block data, where a line feed does not end it, refuses a driver call,
// which sends nothing, until a direct write finishes the line.
TEST_P(ReplyOwner, DriverCallNeverJoinsAStringOrBlockLeftOpen) {
  struct OpenLine {
    const char* open;
    const char* finish;
  };
  for (const OpenLine& line : {OpenLine{"DISP:TEXT \"ab", "c\"\n"}, OpenLine{"DATA #15ab", "cde\n"}}) {
    SCOPED_TRACE(line.open);
    ASSERT_TRUE(road->Write(line.open));
    meter.ClearReceivedCommands();
    bool timedOut = false;
    EXPECT_TRUE(std::isnan(road->Measure(Measurement::kDCVoltage, &timedOut)));
    EXPECT_FALSE(timedOut);
    ASSERT_TRUE(road->Write(line.finish));
    ExpectDriverCallsRight();
    const std::vector<std::string> received = meter.ReceivedCommands();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().find("MEAS"), std::string::npos) << received.front();
  }
}

// The roads that read by count, and so can leave part of a reply for the next read.
using CountedReads = ReplyOwner;

// What a short read left of a reply has arrived: a driver call drops it, as any input that has arrived.
TEST_P(CountedReads, DriverCallDropsWhatAShortReadLeft) {
  ASSERT_TRUE(road->Write("*IDN?\n"));
  const DirectRead start = road->Read(5);
  ASSERT_TRUE(start.ok);
  EXPECT_TRUE(start.more);
  EXPECT_EQ(start.bytes, "VANTO");
  ExpectDriverCallsRight();
  road->SetIoTimeout(200);
  const DirectRead rest = road->Read(64);
  EXPECT_FALSE(rest.ok) << "took '" << rest.bytes << "'";
}

// A call between two reads of one reply, and what the second read gives.
struct CallBetweenReads {
  const char* name;
  ViStatus (*call)(ViSession vi);
  const char* secondRead;  // null: the rest is gone, and the read waits out its timeout
};

constexpr char kIdentityRest[] = "RIX,Quvelle,SN000001,1.1.0.0\n";

const CallBetweenReads kCallsBetweenReads[] = {
    // Calls that send nothing.
    {"GetIoTimeout",
     [](ViSession vi) {
       ViInt32 timeout = 0;
       return Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, &timeout);
     },
     kIdentityRest},
    {"SetIoTimeout",
     [](ViSession vi) { return Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_SYSTEM_IO_TIMEOUT, 1000); },
     kIdentityRest},
    {"GetInstrumentModel",
     [](ViSession vi) {
       ViChar model[256] = {};
       return Quvelle_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model);
     },
     kIdentityRest},
    {"GetCache",
     [](ViSession vi) {
       ViBoolean cache = VI_FALSE;
       return Quvelle_GetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, &cache);
     },
     kIdentityRest},
    // Calls that talk to the meter.
    {"Measurement",
     [](ViSession vi) {
       ViReal64 reading = 0;
       return Quvelle_MeasureResistanceAuto(vi, &reading);
     },
     nullptr},
    {"SetTriggerCount",
     [](ViSession vi) { return Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, 3); }, nullptr},
    {"DirectWrite",
     [](ViSession vi) {
       static constexpr char kQuery[] = "TRIG:COUN?\n";
       ViInt64 written = 0;
       return Quvelle_viWrite(vi, sizeof kQuery - 1, reinterpret_cast<const ViByte*>(kQuery), &written);
     },
     kTriggerCountReply},
};

void PrintTo(const CallBetweenReads& call, std::ostream* out) { *out << call.name; }

class ShortReadRest : public testing::TestWithParam<CallBetweenReads> {
 protected:
  void SetUp() override { road.SetIoTimeout(2000); }

  MeterEmulator meter;
  CRoad road{&meter};
};

// What a short read left of a reply is dropped only by a call that sends the meter a command, as the
// driver drops input that has arrived; a call that sends nothing leaves it to the next read.
TEST_P(ShortReadRest, OnlyACallThatTalksToTheMeterDropsIt) {
  const CallBetweenReads& between = GetParam();
  ASSERT_TRUE(road.Write("*IDN?\n"));
  const DirectRead start = road.Read(5);
  ASSERT_TRUE(start.ok);
  ASSERT_TRUE(start.more);
  ASSERT_EQ(start.bytes, "VANTO");
  ASSERT_HR(between.call(road.Session()), VI_SUCCESS);
  road.SetIoTimeout(200);  // sends nothing
  const DirectRead next = road.Read(64);
  if (between.secondRead) {
    EXPECT_TRUE(next.ok);
    EXPECT_FALSE(next.more);  // VI_SUCCESS: the reply ends here
    EXPECT_EQ(next.bytes, between.secondRead);
  } else {
    EXPECT_FALSE(next.ok) << "took '" << next.bytes << "'";
    EXPECT_TRUE(next.timedOut);
  }
}

// Direct writes that hold no, one or two queries, direct reads of 1, 5 and 64 bytes and driver calls, in a
// random order: every read takes the bytes the model says are its own, and every driver call its value.
// The model: a write or a driver call drops whatever was owed and left; a write then owes the replies of
// its queries, in order; a read takes from what is left of the reply being read, else from the next reply
// owed.
TEST_P(ReplyOwner, RandomMixOfDirectIoAndDriverCallsTakesNoWrongReply) {
  struct Line {
    const char* text;
    const char* reply;  // null: none
  };
  const Line kLines[] = {{"MEAS:FREQ?\n", kFrequencyReply},
                         {"*IDN?\n", kIdentityReply},
                         {"TRIG:COUN?\n", kTriggerCountReply},
                         {"MEAS:VOLT:DC?\n", "+3.30000000E+00\n"},
                         {"CONF:RES\n", nullptr}};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::deque<std::string> owed;  // the replies direct I/O is owed, the one being read first
  int wrong = 0;
  for (int step = 0; step < 300; ++step) {
    const unsigned choice = random() % 10;
    if (choice < 3) {  // a write of one or two lines
      std::string bytes;
      owed.clear();
      for (unsigned lines = 1 + random() % 2; lines > 0; --lines) {
        const Line& line = kLines[random() % std::size(kLines)];
        bytes += line.text;
        if (line.reply) owed.emplace_back(line.reply);
      }
      ASSERT_TRUE(road->Write(bytes));
    } else if (choice < 7) {
      if (owed.empty()) continue;  // nothing owed: a read would wait for what never comes
      const size_t count = std::vector<size_t>{1, 5, 64}[random() % 3];
      const DirectRead read = road->Read(count);
      const std::string expected = road->ReadsByCount() ? owed.front().substr(0, count) : owed.front();
      if (!read.ok || read.bytes != expected) ++wrong;
      EXPECT_TRUE(read.ok);
      EXPECT_EQ(read.bytes, expected) << "step " << step;
      owed.front().erase(0, expected.size());
      if (owed.front().empty()) owed.pop_front();
    } else {
      const Measurement m = choice == 7 ? Measurement::kResistance : Measurement::kDCVoltage;
      bool timedOut = false;
      const double reading = road->Measure(m, &timedOut);
      if (reading != ReadingOf(m)) ++wrong;
      EXPECT_DOUBLE_EQ(reading, ReadingOf(m)) << "step " << step;
      owed.clear();
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, ReplyOwner, testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Calls, ShortReadRest, testing::ValuesIn(kCallsBetweenReads),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Roads, CountedReads, testing::Values(RoadKind{"C", &Make<CRoad>}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
