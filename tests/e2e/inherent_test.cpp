// The IVI inherent operations and the instrument status poll against the meter, with status checking on.
#include "meter_fixture.h"

namespace e2e {
namespace {

class Inherent : public MeterTest {
 protected:
  void SetUp() override {
    MeterTest::SetUp();
    ASSERT_HR(InitializeOnMeter("QueryInstrStatus=true"), S_OK) << TakeError().description;
    ForgetCommands();
  }

  // ErrorQuery's two outputs.
  std::pair<LONG, std::string> ErrorQuery() {
    LONG code = 12345;
    CComBSTR message;
    EXPECT_HR(faces.utility->ErrorQuery(&code, &message), S_OK);
    return {code, message.ToAnsi()};
  }
};

struct EventStatusCase {
  const char* reply;
  HRESULT status;
  const char* description;
};

// Operation Complete, Request Control, User Request and Power On pass; the four error bits fail; a reply
// that is no integer says nothing of the meter's errors and is named.
TEST_F(Inherent, EventStatusErrorBitsFailThePolledOperation) {
  const EventStatusCase kStatus[] = {
      {"0", S_OK, ""},
      {"1", S_OK, ""},
      {"2", S_OK, ""},
      {"64", S_OK, ""},
      {"128", S_OK, ""},
      {"195", S_OK, ""},
      {"+1.28000000E+02", S_OK, ""},
      {"4", kInstrumentError, kInstrumentErrorText},
      {"8", kInstrumentError, kInstrumentErrorText},
      {"16", kInstrumentError, kInstrumentErrorText},
      {"32", kInstrumentError, kInstrumentErrorText},
      {"60", kInstrumentError, kInstrumentErrorText},
      {"255", kInstrumentError, kInstrumentErrorText},
      {"+3.20000000E+01", kInstrumentError, kInstrumentErrorText},
      {"READY", kUnexpectedResponse,
       "Quvelle: Unexpected response from the instrument.\r\nMethod IQuvelleConfigureVoltage.DCAuto received "
       "unrecognized string 'READY' in reply to *ESR?."},
      {"+3.2E+00", kUnexpectedResponse,
       "Quvelle: Unexpected response from the instrument.\r\nMethod IQuvelleConfigureVoltage.DCAuto received "
       "unrecognized string '+3.2E+00' in reply to *ESR?."},
  };
  for (const EventStatusCase& c : kStatus) {
    SCOPED_TRACE(std::string("*ESR? answered ") + c.reply);
    // The configure command has no reply, so the poll's "*ESR?" is the line the fault answers.
    meter.InjectFault(Fault::GarbageReply(std::string(c.reply) + "\n"));
    EXPECT_HR(faces.configureVoltage->DCAuto(), c.status);
    EXPECT_EQ(TakeError().description, c.description);
    ExpectCommands({"CONF:VOLT:DC", "*ESR?"});
  }
}

// The meter refuses a range: the poll reports it, ErrorQuery reads the meter's error without polling.
TEST_F(Inherent, RefusedSettingIsReportedAndReadBackByErrorQuery) {
  EXPECT_HR(faces.configureVoltage->DC(5000, 1), kInstrumentError);
  EXPECT_EQ(TakeError().description, kInstrumentErrorText);
  ForgetCommands();

  EXPECT_EQ(ErrorQuery(), (std::pair<LONG, std::string>{-222, "Data out of range"}));
  ExpectCommands({":SYST:ERR?"});
  EXPECT_EQ(ErrorQuery(), (std::pair<LONG, std::string>{0, "No error"}));
  VARIANT_BOOL checking = VARIANT_FALSE;
  EXPECT_HR(faces.operation->get_QueryInstrumentStatus(&checking), S_OK);
  EXPECT_EQ(checking, VARIANT_TRUE);
}

// Direct I/O does not poll; the next polled operation finds the error the meter noted meanwhile.
TEST_F(Inherent, ErrorAfterDirectIoIsFoundByTheNextPoll) {
  EXPECT_HR(faces.system->WriteString(CComBSTR("BOGUS:HEADER 1\n")), S_OK);
  ExpectCommands({"BOGUS:HEADER 1"});
  EXPECT_HR(faces.trigger->put_Count(2), kInstrumentError);
  EXPECT_EQ(ErrorQuery(), (std::pair<LONG, std::string>{-113, "Undefined header"}));
}

TEST_F(Inherent, SelfTestGivesTheMetersResult) {
  const std::tuple<int32_t, const char*> kResults[] = {{0, "Selftest passed"}, {5, "Selftest failed"},
                                                        {-1, "Selftest failed"}};
  for (const auto& [result, message] : kResults) {
    SCOPED_TRACE(result);
    meter.SetSelfTestResult(result);
    LONG testResult = 12345;
    CComBSTR testMessage("left over");
    EXPECT_HR(faces.utility->SelfTest(&testResult, &testMessage), S_OK);
    EXPECT_EQ(testResult, result);
    EXPECT_EQ(testMessage.ToAnsi(), message);
    ExpectCommands({"*TST?", "*ESR?"});
  }
}

TEST_F(Inherent, ResetAndDisableResetTheMeter) {
  ASSERT_HR(faces.configure->Resistance(1e6, 1), S_OK);
  ASSERT_HR(faces.trigger->put_Count(7), S_OK);
  ASSERT_NE(meter.Settings(), MeterSettings{});
  ForgetCommands();

  EXPECT_HR(faces.utility->Reset(), S_OK);
  ExpectCommands({"*RST;*OPC?", "*ESR?"});
  EXPECT_EQ(meter.Settings(), MeterSettings{});

  ASSERT_HR(faces.trigger->put_Count(7), S_OK);
  ForgetCommands();
  EXPECT_HR(faces.utility->Disable(), S_OK);
  ExpectCommands({"*RST;*OPC?", "*ESR?"});
  EXPECT_EQ(meter.Settings(), MeterSettings{});
}

struct ConfigurationCase {
  const char* name;
  HRESULT (*configure)(const Faces& f);
  QuvelleFunctionEnum function;
  double range, resolution;
};

// GetConfiguration parses the meter's own "CONF?" reply: a quoted word, a blank, range and resolution.
TEST_F(Inherent, GetConfigurationParsesTheMetersReply) {
  const ConfigurationCase kCases[] = {
      {"AC volts", [](const Faces& f) { return f.configureVoltage->AC(100, 1e-5); }, QuvelleFunctionACVoltage, 100,
       1e-5},
      {"4-wire ohms", [](const Faces& f) { return f.configure->FResistance(1e6, 2); }, QuvelleFunctionFResistance,
       1e6, 2},
      {"ratio", [](const Faces& f) { return f.configureVoltage->DCRatio(1, 0.25); }, QuvelleFunctionDCVoltageRatio, 1,
       0.25},
  };
  for (const ConfigurationCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_HR(c.configure(faces), S_OK);
    ForgetCommands();
    QuvelleFunctionEnum function = QuvelleFunctionDiode;
    double range = -1, resolution = -1;
    EXPECT_HR(faces.root->GetConfiguration(&function, &range, &resolution), S_OK);
    EXPECT_EQ(function, c.function);
    EXPECT_DOUBLE_EQ(range, c.range);
    EXPECT_DOUBLE_EQ(resolution, c.resolution);
    ExpectCommands({"CONF?", "*ESR?"});
  }
}

// A function without range and resolution: the meter answers with its word alone.
TEST_F(Inherent, GetConfigurationOfAFunctionWithoutRange) {
  ASSERT_HR(faces.configure->TCouple(), S_OK);
  QuvelleFunctionEnum function = QuvelleFunctionDiode;
  double range = -1, resolution = -1;
  EXPECT_HR(faces.root->GetConfiguration(&function, &range, &resolution), S_OK);
  EXPECT_EQ(function, QuvelleFunctionTCouple);
}

}  // namespace
}  // namespace e2e
