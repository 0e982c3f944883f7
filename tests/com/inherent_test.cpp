/*
 * Checks the general IVI interfaces of the driver (identity, operation, utility) and Initialize
 * and Close: which calls need a session, what status and error text a refusal leaves, and what
 * simulation answers. Calls that differ only in their expected result sit in the tables kExempt,
 * kChecked and kRefusals, and one test walks each table. The tests start with an uninitialized
 * driver from the fixture and initialize it where they need to. TakeError removes the thread's
 * error object, so reading it also keeps one step's error out of the next.
 */
#include <functional>

#include "com_client/driver_fixture.h"

namespace {

using Inherent = DriverTest;

// One table row: the lambda makes the call under test and returns its status, and its outputs are
// thrown away. The name goes into the scoped trace, so a failure inside the loop tells which row
// it was.
struct Call {
  const char* name;
  std::function<HRESULT(IQuvelle*)> run;
};

// Takes the place of DriverTest::As in the table lambdas, which have a raw driver pointer and no
// fixture. The returned pointer owns its reference and gives it up at the end of the expression
// that made the call.
template <class I>
CComPtr<I> Face(IQuvelle* driver) {
  CComPtr<I> face;
  driver->QueryInterface(I::iid, reinterpret_cast<void**>(&face));
  return face;
}

// Calls that need no Initialize.
const Call kExempt[] = {
    {"get_Initialized", [](IQuvelle* d) { VARIANT_BOOL v; return d->get_Initialized(&v); }},
    {"get_Identifier", [](IQuvelle* d) { CComBSTR v; return Face<IIviDriverIdentity>(d)->get_Identifier(&v); }},
    {"get_SupportedInstrumentModels",
     [](IQuvelle* d) { CComBSTR v; return Face<IIviDriverIdentity>(d)->get_SupportedInstrumentModels(&v); }},
    {"get_SpecificationMajorVersion",
     [](IQuvelle* d) { LONG v; return Face<IIviDriverIdentity>(d)->get_SpecificationMajorVersion(&v); }},
    {"get_SpecificationMinorVersion",
     [](IQuvelle* d) { LONG v; return Face<IIviDriverIdentity>(d)->get_SpecificationMinorVersion(&v); }},
    {"get_Description", [](IQuvelle* d) { CComBSTR v; return Face<IIviComponentIdentity>(d)->get_Description(&v); }},
    {"get_Revision", [](IQuvelle* d) { CComBSTR v; return Face<IIviComponentIdentity>(d)->get_Revision(&v); }},
    {"get_Vendor", [](IQuvelle* d) { CComBSTR v; return Face<IIviDriverIdentity>(d)->get_Vendor(&v); }},
    {"get_DriverOperation", [](IQuvelle* d) { CComPtr<IIviDriverOperation> v; return d->get_DriverOperation(&v); }},
    {"get_Utility", [](IQuvelle* d) { CComPtr<IIviDriverUtility> v; return d->get_Utility(&v); }},
    {"get_Measure", [](IQuvelle* d) { CComPtr<IQuvelleMeasure> v; return d->get_Measure(&v); }},
    {"get_MultiPoint", [](IQuvelle* d) { CComPtr<IIviDmmMultiPoint> v; return Face<IIviDmmTrigger>(d)->get_MultiPoint(&v); }},
};

// Calls that fail with message 12 before Initialize.
const Call kChecked[] = {
    {"Close", [](IQuvelle* d) { return d->Close(); }},
    {"Reset", [](IQuvelle* d) { return Face<IIviDriverUtility>(d)->Reset(); }},
    {"get_GroupCapabilities",
     [](IQuvelle* d) { CComBSTR v; return Face<IIviDriverIdentity>(d)->get_GroupCapabilities(&v); }},
    {"get_InstrumentModel", [](IQuvelle* d) { CComBSTR v; return Face<IIviDriverIdentity>(d)->get_InstrumentModel(&v); }},
    {"get_Cache", [](IQuvelle* d) { VARIANT_BOOL v; return Face<IIviDriverOperation>(d)->get_Cache(&v); }},
    {"SelfTestWithNullPointers", [](IQuvelle* d) { return Face<IIviDriverUtility>(d)->SelfTest(nullptr, nullptr); }},
    {"get_Range", [](IQuvelle* d) { double v; return Face<IIviDmm>(d)->get_Range(&v); }},
    {"Fetch", [](IQuvelle* d) { double v; return d->Fetch(&v); }},
};

TEST_F(Inherent, ExemptMethodsRunBeforeInitialize) {
  for (const Call& call : kExempt) {
    SCOPED_TRACE(call.name);
    EXPECT_HR(call.run(driver), S_OK);
  }
}

// The row with two null pointers expects the same status as the others, which fixes an order
// inside the methods: the session is tested before the arguments.
TEST_F(Inherent, OtherMethodsNeedInitialize) {
  for (const Call& call : kChecked) {
    SCOPED_TRACE(call.name);
    EXPECT_HR(call.run(driver), 0x8004701D);
    // Taken once per row, so each call has to set its own error object and cannot pass on the one
    // of the row before.
    const TakenError error = TakeError();
    EXPECT_EQ(error.description, "Quvelle: A connection to the instrument has not been established.");
    EXPECT_EQ(error.source, "Quvelle.Quvelle.1");
    EXPECT_TRUE(error.helpFile.empty());
  }
}

// The interface in the error object is the one that declares the failed method, whichever pointer
// the caller used. Clients can compare it to tell whose status code they got.
TEST_F(Inherent, ErrorObjectNamesTheDeclaringInterface) {
  CComBSTR model;
  EXPECT_HR(As<IIviDriverIdentity>()->get_InstrumentModel(&model), 0x8004701D);
  EXPECT_EQ(TakeError().iid, IIviDriverIdentity::iid);
  EXPECT_HR(driver->Close(), 0x8004701D);  // IIviDriver's method through IQuvelle
  EXPECT_EQ(TakeError().iid, IIviDriver::iid);
}

// With both pointers null the report names TestResult, the first parameter; with only the second
// null it names TestMessage.
TEST_F(Inherent, OutputPointersAreTestedInDeclarationOrder) {
  ASSERT_HR(Initialize(), S_OK);
  CComPtr<IIviDriverUtility> utility = As<IIviDriverUtility>();
  // This value and the string below are marks: a call refused for one null pointer must not have
  // cleared the other output.
  LONG code = 1234;
  BSTR keep = SysAllocString(u"caller's");
  struct {
    HRESULT hr;
    // The calls run while this array is being initialized, and braces guarantee row order, so when
    // the loop starts the error object on the thread belongs to the get_Range row.
    const char* description;
  } const expected[] = {
      {utility->SelfTest(nullptr, nullptr), "Quvelle: Null pointer passed for method 'SelfTest', parameter 'TestResult'."},
      {utility->SelfTest(&code, nullptr), "Quvelle: Null pointer passed for method 'SelfTest', parameter 'TestMessage'."},
      {utility->ErrorQuery(&code, nullptr),
       "Quvelle: Null pointer passed for method 'ErrorQuery', parameter 'ErrorMessage'."},
      {utility->ErrorQuery(nullptr, &keep), "Quvelle: Null pointer passed for method 'ErrorQuery', parameter 'ErrorCode'."},
      {As<IIviDmm>()->get_Range(nullptr), "Quvelle: Null pointer passed for method 'get_Range', parameter 'val'."},
  };
  for (const auto& e : expected) {
    EXPECT_HR(e.hr, 0x80047058);
  }
  // The reports replaced each other; the last one is on the thread.
  EXPECT_EQ(TakeError().description, expected[4].description);
  EXPECT_EQ(code, 1234);  // several outputs: left as the caller passed them
  EXPECT_EQ(BstrToAnsi(keep), "caller's");
  SysFreeString(keep);
}

TEST_F(Inherent, SingleOutputIsClearedEvenWhenTheCallFails) {
  ASSERT_HR(Initialize(), S_OK);
  BSTR warning = SysAllocString(u"old");
  // Keeps the address, because the call overwrites warning and the string still has to be freed
  // here.
  BSTR old = warning;
  EXPECT_HR(As<IIviDriverOperation>()->GetNextInterchangeWarning(&warning), 0x80047011);
  EXPECT_EQ(warning, nullptr);  // cleared, not freed: the caller owns old
  SysFreeString(old);
}

TEST_F(Inherent, SimulatedIdentity) {
  ASSERT_HR(Initialize(), S_OK);
  CComPtr<IIviDriverIdentity> identity = As<IIviDriverIdentity>();
  struct {
    // Getters declared in IIviComponentIdentity fit this type too, since a pointer to a base's
    // member converts to one of the derived interface. The firmware row shows the simulated form:
    // "Sim" and then the driver's own revision, 1.1.0.0.
    HRESULT (IIviDriverIdentity::*getter)(BSTR*);
    const char* value;
  } const texts[] = {
      {&IIviDriverIdentity::get_InstrumentModel, "Quvelle"},
      {&IIviDriverIdentity::get_InstrumentManufacturer, "VANTORIX"},
      {&IIviDriverIdentity::get_InstrumentFirmwareRevision, "Sim1.1.0.0"},
      {&IIviDriverIdentity::get_Identifier, "Quvelle"},
      {&IIviDriverIdentity::get_SupportedInstrumentModels, "Quvelle"},
      {&IIviDriverIdentity::get_GroupCapabilities,
       "IviDmmBase,IviDmmACMeasurement,IviDmmFrequencyMeasurement,IviDmmTemperatureMeasurement,IviDmmThermocouple,"
       "IviDmmResistanceTemperatureDevice,IviDmmThermistor,IviDmmMultiPoint,IviDmmTriggerSlope,"
       "IviDmmSoftwareTrigger,IviDmmDeviceInfo,IviDmmAutoRangeValue,IviDmmAutoZero,IviDmmPowerLineFrequency"},
      {&IIviDriverIdentity::get_Description, "IVI Driver for Quvelle"},
      {&IIviDriverIdentity::get_Revision, "1.1.0.0"},
      {&IIviDriverIdentity::get_Vendor, "VANTORIX"},
  };
  for (const auto& text : texts) {
    CComBSTR value;
    EXPECT_HR((identity.get()->*text.getter)(&value), S_OK);
    EXPECT_EQ(value.ToAnsi(), text.value);
  }
  LONG major = 0, minor = 0;
  identity->get_SpecificationMajorVersion(&major);
  identity->get_SpecificationMinorVersion(&minor);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 1);
}

// A client's Reset is refused before Initialize, as kChecked shows. Asked for through the reset
// argument, it has to succeed within Initialize and leave no error object behind.
TEST_F(Inherent, InitializeWithResetRunsTheResetThroughTheObject) {
  ASSERT_HR(Initialize("Simulate=true", VARIANT_TRUE), S_OK);
  VARIANT_BOOL initialized = VARIANT_FALSE;
  driver->get_Initialized(&initialized);
  EXPECT_EQ(initialized, VARIANT_TRUE);
  EXPECT_FALSE(TakeError().present);
}

TEST_F(Inherent, OperationFlagRules) {
  ASSERT_HR(Initialize("Simulate=true,RangeCheck=false"), S_OK);
  CComPtr<IIviDriverOperation> operation = As<IIviDriverOperation>();
  // The flag is fixed for the session: a driver initialized in simulation cannot be switched to a
  // real instrument later.
  EXPECT_HR(operation->put_Simulate(VARIANT_FALSE), 0x80047062);
  EXPECT_EQ(TakeError().description, "Quvelle: The simulation state cannot be changed.");
  EXPECT_HR(operation->put_InterchangeCheck(VARIANT_TRUE), 0x80047013);
  TakeError();

  // Cache off invalidates the simulated properties.
  CComPtr<IIviDmm> dmm = As<IIviDmm>();
  ASSERT_HR(dmm->put_Range(100.0), S_OK);
  double range = 0;
  dmm->get_Range(&range);
  EXPECT_EQ(range, 100.0);
  ASSERT_HR(operation->put_Cache(VARIANT_FALSE), S_OK);
  dmm->get_Range(&range);
  EXPECT_EQ(range, 0.0);

  // ResetWithDefaults puts back the flags of Initialize through the option setters.
  operation->put_RangeCheck(VARIANT_TRUE);
  // Both flags differ from Initialize at this point: Cache is false and RangeCheck is true. The
  // reset has to bring back Cache to true, which the options did not name, and RangeCheck to
  // false, which they did.
  ASSERT_HR(As<IIviDriverUtility>()->ResetWithDefaults(), S_OK);
  // Each starts as the opposite of what is expected, so a getter that wrote nothing would fail the
  // test.
  VARIANT_BOOL cache = VARIANT_FALSE, rangeCheck = VARIANT_TRUE;
  operation->get_Cache(&cache);
  operation->get_RangeCheck(&rangeCheck);
  EXPECT_EQ(cache, VARIANT_TRUE);
  EXPECT_EQ(rangeCheck, VARIANT_FALSE);
}

// The description has two parts joined by CR LF, the general complaint about the option's value
// and the reason. The value appears as 'True' although the option string says "true". The status
// also differs from the one put_InterchangeCheck gives for the same wish.
TEST_F(Inherent, InterchangeCheckInTheOptionsIsRefused) {
  EXPECT_HR(Initialize("Simulate=true,InterchangeCheck=true"), 0x8004704C);
  EXPECT_EQ(TakeError().description,
            "Quvelle: The 'True' value in the option string is unknown.\r\n"
            "Interchange checking is not supported by the driver.");
}

// A row for a call that fails on an initialized driver. The status is unsigned because a code such
// as 0x80047011 does not fit a signed 32-bit HRESULT, and braces refuse the narrowing.
struct Refusal {
  const char* name;
  std::function<HRESULT(IQuvelle*)> run;
  uint32_t status;
  const char* description;
};

// The last row runs on an initialized driver as well and still gets the parameter error, so
// Initialize tests the resource name before it tests for an earlier Initialize. A null name is
// reported as '0'.
const Refusal kRefusals[] = {
    {"LockObject", [](IQuvelle* d) { return Face<IIviDriverUtility>(d)->LockObject(); }, 0x80047011,
     "Quvelle: Does not support this class-compliant feature: method 'LockObject'."},
    {"UnlockObject", [](IQuvelle* d) { return Face<IIviDriverUtility>(d)->UnlockObject(); }, 0x80047011,
     "Quvelle: Does not support this class-compliant feature: method 'UnlockObject'."},
    {"ClearInterchangeWarnings", [](IQuvelle* d) { return Face<IIviDriverOperation>(d)->ClearInterchangeWarnings(); },
     0x80047011, "Quvelle: Does not support this class-compliant feature: method 'ClearInterchangeWarnings'."},
    {"ResetInterchangeCheck", [](IQuvelle* d) { return Face<IIviDriverOperation>(d)->ResetInterchangeCheck(); },
     0x80047011, "Quvelle: Does not support this class-compliant feature: method 'ResetInterchangeCheck'."},
    {"SecondInitialize",
     [](IQuvelle* d) {
       // The name can be any text that is not null, since the call is refused before a connection
       // is tried.
       CComBSTR resource("x"), options("Simulate=true");
       return d->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options);
     },
     0x80047061, "Quvelle: The driver is already initialized."},
    {"NullResourceName", [](IQuvelle* d) { return d->Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr); },
     0x80047010, "Quvelle: Invalid value '0' for method 'Initialize', parameter 'ResourceName'."},
};

// All rows share one session, so the earlier refusals must leave it open for the SecondInitialize
// row to get its status.
TEST_F(Inherent, Refusals) {
  ASSERT_HR(Initialize(), S_OK);
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    EXPECT_HR(refusal.run(driver), refusal.status);
    EXPECT_EQ(TakeError().description, refusal.description);
  }
}

TEST_F(Inherent, SimulatedUtilitiesAndClose) {
  ASSERT_HR(Initialize(), S_OK);
  CComPtr<IIviDriverUtility> utility = As<IIviDriverUtility>();
  // Starts at 5, so the 0 expected below must come from SelfTest.
  LONG result = 5;
  BSTR message = nullptr;
  EXPECT_HR(utility->SelfTest(&result, &message), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(BstrToAnsi(message), "Selftest passed");
  EXPECT_HR(utility->ErrorQuery(&result, &message), S_OK);
  EXPECT_EQ(BstrToAnsi(message), "No error.");
  SysFreeString(message);
  EXPECT_HR(utility->Disable(), S_OK);
  EXPECT_HR(driver->Close(), S_OK);
  // Close puts the driver back into the state before Initialize, so a second Close gets the status
  // that kChecked expects.
  EXPECT_HR(driver->Close(), 0x8004701D);
  TakeError();
  // A closed driver can be initialized again.
  EXPECT_HR(Initialize(), S_OK);
}

// Nobody takes the error object LockObject leaves on the thread. The next call has to clear it
// even though it succeeds, or a client that asks for error information would be told about the
// older failure.
TEST_F(Inherent, SuccessAfterFailureLeavesNoErrorObject) {
  ASSERT_HR(Initialize(), S_OK);
  EXPECT_HR(As<IIviDriverUtility>()->LockObject(), 0x80047011);
  VARIANT_BOOL cache;
  EXPECT_HR(As<IIviDriverOperation>()->get_Cache(&cache), S_OK);
  EXPECT_FALSE(TakeError().present);
}

}  // namespace
