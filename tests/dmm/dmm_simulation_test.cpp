// The meter's own interfaces, the IVI DMM class interfaces and IQuvelleSystem through COM, in simulation:
// simulated readings, the attribute cache behind the properties, what an uninitialized driver answers,
// and the pending stacks after every call.
#include <algorithm>
#include <functional>

#include "dmm_method_calls.h"

namespace {

// Two tables feed most of the tests: one row per method of the meter's own interfaces with its
// simulated outputs, and one row per read-write property with its default and a value to write.
// The fixture finds a method by its names, calls it on the shared driver and returns status,
// numbers and interface pointer as a CallResult. Puts change values the driver keeps, so a test
// that writes in several rounds invalidates them in between. Two tests hold the tables against the
// lists MethodsOf gives. The last two go below the interfaces, to the command template and the
// method frame.
constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x8004701D);
// With its top bit set the literal is an unsigned int; the cast turns it into the negative HRESULT
// that counts as a failure.
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058);
constexpr HRESULT kIoError = static_cast<HRESULT>(0x80044214);
// Expected when an enumeration value has no word for its command, like 99 in the last test.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);

// Every method of the own interfaces but IQuvelleSystem, in the order of the method table: its outputs in
// simulation (a property's never-written value), or the interface a child getter hands out.
struct OwnMethod {
  const char* interfaceName;
  const char* methodName;
  // Its length matters as well as its numbers: before Initialize the tests expect that many
  // untouched outputs. It is empty for a method that gives no number.
  std::vector<double> simulated;
  // GUID_NULL marks a method that hands out no interface; the tests branch on it to choose between
  // comparing numbers and comparing pointers.
  IID child = GUID_NULL;
};

// The coverage test compares by position, so a new row must stand where MethodsOf lists the
// method. A getter must also stay ahead of its put: a round runs from top to bottom and expects
// get_Function to read 0 before put_Function stores something else.
const OwnMethod kOwnMethods[] = {
    {"IQuvelle", "Fetch", {0.001}},
    {"IQuvelle", "GetConfiguration", {1, 10.0, 0.001}},
    {"IQuvelle", "Initiate", {}},
    {"IQuvelle", "Read", {10.005}},
    {"IQuvelle", "Abort", {}},
    {"IQuvelle", "get_System", {}, IQuvelleSystem::iid},
    {"IQuvelle", "get_Configure", {}, IQuvelleConfigure::iid},
    {"IQuvelle", "get_Function", {0}},
    {"IQuvelle", "put_Function", {}},
    {"IQuvelle", "get_Function2", {0}},
    {"IQuvelle", "put_Function2", {}},
    {"IQuvelle", "get_Trigger", {}, IQuvelleTrigger::iid},
    {"IQuvelle", "get_Measure", {}, IQuvelleMeasure::iid},
    {"IQuvelleConfigure", "Capacitance", {}},
    {"IQuvelleConfigure", "CapacitanceAuto", {}},
    {"IQuvelleConfigure", "Continuity", {}},
    {"IQuvelleConfigure", "Diode", {}},
    {"IQuvelleConfigure", "Frequency", {}},
    {"IQuvelleConfigure", "FrequencyAuto", {}},
    {"IQuvelleConfigure", "FResistance", {}},
    {"IQuvelleConfigure", "FResistanceAuto", {}},
    {"IQuvelleConfigure", "Period", {}},
    {"IQuvelleConfigure", "PeriodAuto", {}},
    {"IQuvelleConfigure", "Resistance", {}},
    {"IQuvelleConfigure", "ResistanceAuto", {}},
    {"IQuvelleConfigure", "TCouple", {}},
    {"IQuvelleConfigure", "Temperture", {}},
    {"IQuvelleConfigure", "get_Current", {}, IQuvelleConfigureCurrent::iid},
    {"IQuvelleConfigure", "get_Voltage", {}, IQuvelleConfigureVoltage::iid},
    {"IQuvelleConfigureCurrent", "AC", {}},
    {"IQuvelleConfigureCurrent", "ACAuto", {}},
    {"IQuvelleConfigureCurrent", "DC", {}},
    {"IQuvelleConfigureCurrent", "DCAuto", {}},
    {"IQuvelleConfigureVoltage", "DC", {}},
    {"IQuvelleConfigureVoltage", "AC", {}},
    {"IQuvelleConfigureVoltage", "DCAuto", {}},
    {"IQuvelleConfigureVoltage", "ACAuto", {}},
    {"IQuvelleConfigureVoltage", "DCRatio", {}},
    {"IQuvelleConfigureVoltage", "DCRatioAuto", {}},
    {"IQuvelleTrigger", "get_Count", {0}},
    {"IQuvelleTrigger", "put_Count", {}},
    {"IQuvelleTrigger", "get_Delay", {0}},
    {"IQuvelleTrigger", "put_Delay", {}},
    {"IQuvelleTrigger", "get_DelayAuto", {VARIANT_TRUE}},
    {"IQuvelleTrigger", "put_DelayAuto", {}},
    {"IQuvelleTrigger", "get_SampleCount", {0}},
    {"IQuvelleTrigger", "put_SampleCount", {}},
    {"IQuvelleTrigger", "get_Source", {0}},
    {"IQuvelleTrigger", "put_Source", {}},
    {"IQuvelleMeasure", "Capacitance", {0.00047}},
    {"IQuvelleMeasure", "CapacitanceAuto", {0.00047}},
    {"IQuvelleMeasure", "Continuity", {1.0}},
    {"IQuvelleMeasure", "Diode", {1.0}},
    {"IQuvelleMeasure", "Frequency", {1000.0}},
    {"IQuvelleMeasure", "FrequencyAuto", {1000.0}},
    {"IQuvelleMeasure", "FResistance", {470.0}},
    {"IQuvelleMeasure", "FResistanceAuto", {470.0}},
    {"IQuvelleMeasure", "Period", {0.001}},
    {"IQuvelleMeasure", "PeriodAuto", {0.001}},
    {"IQuvelleMeasure", "Resistance", {220.0}},
    {"IQuvelleMeasure", "ResistanceAuto", {220.0}},
    {"IQuvelleMeasure", "TCouple", {26.0}},
    {"IQuvelleMeasure", "Temperture", {28.0}},
    {"IQuvelleMeasure", "get_Current", {}, IQuvelleMeasureCurrent::iid},
    {"IQuvelleMeasure", "get_Voltage", {}, IQuvelleMeasureVoltage::iid},
    {"IQuvelleMeasureCurrent", "AC", {0.2}},
    {"IQuvelleMeasureCurrent", "ACAuto", {0.2}},
    {"IQuvelleMeasureCurrent", "DC", {0.1}},
    {"IQuvelleMeasureCurrent", "DCAuto", {0.1}},
    {"IQuvelleMeasureVoltage", "AC", {110.0}},
    {"IQuvelleMeasureVoltage", "ACAuto", {110.0}},
    {"IQuvelleMeasureVoltage", "DC", {3.3}},
    {"IQuvelleMeasureVoltage", "DCAuto", {3.3}},
    {"IQuvelleMeasureVoltage", "DCRatio", {50.0}},
    {"IQuvelleMeasureVoltage", "DCRatioAuto", {50.0}},
};

// Every read-write property of the own and the IVI DMM class interfaces: what it reads while never
// written, and a value to write (stored unchecked, also where the meter would refuse it).
struct Property {
  const char* interfaceName;
  // Without the accessor prefix, which Get and Put add: "Range" becomes get_Range or put_Range.
  const char* name;
  // A double holds the value whatever the property's own type is; VARIANT_TRUE, for instance, is
  // -1 here.
  double neverWritten;
  // Must differ from neverWritten, or neither a lost write nor a missed invalidation would show.
  double written;
};

// DelayAuto is written as 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so reading
// back 1 shows that the number is stored as given and not normalized to a truth value.
const Property kProperties[] = {
    {"IQuvelle", "Function", 0, 99},
    {"IQuvelle", "Function2", 0, 3},
    {"IQuvelleTrigger", "Count", 0, -5},
    {"IQuvelleTrigger", "Delay", 0, 0.5},
    {"IQuvelleTrigger", "DelayAuto", VARIANT_TRUE, 1},
    {"IQuvelleTrigger", "SampleCount", 0, 7},
    {"IQuvelleTrigger", "Source", 0, 7},
    {"IIviDmm", "Function", 1, 3},
    {"IIviDmm", "Range", 0, 100},
    {"IIviDmm", "Resolution", 0, 0.001},
    {"IIviDmmAC", "FrequencyMax", 0, 300000},
    {"IIviDmmAC", "FrequencyMin", 0, 20},
    {"IIviDmmAdvanced", "AutoZero", 0, 2},
    {"IIviDmmAdvanced", "PowerlineFrequency", 0, 50},
    {"IIviDmmFrequency", "VoltageRange", 0, 10},
    {"IIviDmmTemperature", "TransducerType", 1, 4},
    {"IIviDmmRTD", "Alpha", 0, 0.00385},
    {"IIviDmmRTD", "Resistance", 0, 100},
    {"IIviDmmThermocouple", "FixedRefJunction", 0, 25},
    {"IIviDmmThermocouple", "RefJunctionType", 1, 2},
    {"IIviDmmThermocouple", "Type", 1, 5},
    {"IIviDmmThermistor", "Resistance", 0, 5000},
    {"IIviDmmTrigger", "Slope", 0, 1},
    {"IIviDmmTrigger", "Delay", 0, -1},
    {"IIviDmmTrigger", "Source", 1, 7},
    {"IIviDmmMultiPoint", "MeasurementComplete", -1, 2},
    {"IIviDmmMultiPoint", "Count", 0, 5},
    {"IIviDmmMultiPoint", "SampleCount", 0, 3},
    {"IIviDmmMultiPoint", "SampleInterval", 0, 0.25},
    {"IIviDmmMultiPoint", "SampleTrigger", 1, 8},
};

// The coverage test builds the same "IIviDmm.Range" form from the method list and compares the
// texts, so the two must be changed together.
std::string PropertyName(const Property& property) {
  return std::string(property.interfaceName) + "." + property.name;
}

// Leaves Initialize to the tests, because some of them check what the driver answers before it.
// The helpers build on Run: Get and Put add the accessor prefix, and ExpectRead adds the checks
// for a successful read.
class DmmSimulation : public DriverTest {
 protected:
  // Looks the method up by name at each call. With nullOutputs set, the call is made with null in
  // place of the output pointers.
  CallResult Run(std::string_view interfaceName, std::string_view methodName, const Inputs& inputs = {},
                 bool nullOutputs = false) {
    return FindMethod(interfaceName, methodName).call(driver, inputs, nullOutputs);
  }
  CallResult Get(const Property& property) {
    return Run(property.interfaceName, std::string("get_") + property.name);
  }
  // Gives back just the status, so that the caller decides whether a failed write ends the test.
  HRESULT Put(const Property& property, double value) {
    return Run(property.interfaceName, std::string("put_") + property.name, Value(value)).hr;
  }
  void ExpectRead(const Property& property, double value) {
    SCOPED_TRACE(PropertyName(property));
    const CallResult read = Get(property);
    EXPECT_HR(read.hr, S_OK);
    // Comparing whole vectors also checks that the getter has exactly one output; a Range never
    // written must give {0}, not {} or {0, 0}.
    EXPECT_EQ(read.numbers, std::vector<double>{value});
  }
  // Returns void because a fatal assertion can stand only in a function that returns nothing.
  void WriteAll() {
    for (const Property& property : kProperties) ASSERT_HR(Put(property, property.written), S_OK);
  }
  // Gives the pointer without a reference: the one QueryInterface added is released at once. Use
  // it for comparison, as ExpectChild does, and not to keep the interface alive.
  IUnknown* Face(const IID& iid) {
    IUnknown* face = nullptr;
    EXPECT_HR(driver->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
    if (face) face->Release();
    return face;
  }
  void ExpectChild(const OwnMethod& method, const CallResult& result) {
    EXPECT_HR(result.hr, S_OK);
    // A child getter must hand out the very pointer that QueryInterface on the driver gives for
    // that interface, so children are faces of the driver object and not objects of their own.
    EXPECT_EQ(result.face, Face(method.child));
  }
};

TEST_F(DmmSimulation, OwnMethodTableCoversEveryOwnInterfaceMethod) {
  const std::vector<const MethodCase*> methods = MethodsOf(OwnInstrumentMethod);
  // Fatal, since the loop below indexes kOwnMethods by the length of the other list and would run
  // past the table's end if that were longer.
  ASSERT_EQ(methods.size(), std::size(kOwnMethods));
  for (size_t i = 0; i < methods.size(); ++i) {
    EXPECT_EQ(methods[i]->interfaceName, kOwnMethods[i].interfaceName);
    EXPECT_EQ(methods[i]->methodName, kOwnMethods[i].methodName);
  }
}

TEST_F(DmmSimulation, OwnMethodsGiveTheirSimulatedValuesWhateverTheArguments) {
  ASSERT_HR(Initialize(), S_OK);
  // The default inputs, then negative and false ones, then magnitudes near the ends of the double
  // range. The same simulated numbers are expected for all three, which shows that arguments are
  // neither range checked nor used in the result.
  const Inputs argumentSets[] = {{}, {{-1.0, 0.0}, -1, VARIANT_FALSE}, {{1e300, -1e-300}, 12, 1}};
  for (const Inputs& inputs : argumentSets) {
    for (const OwnMethod& method : kOwnMethods) {
      SCOPED_TRACE(std::string(method.interfaceName) + "::" + method.methodName);
      const CallResult result = Run(method.interfaceName, method.methodName, inputs);
      if (method.child != GUID_NULL) {
        ExpectChild(method, result);
        // Child getters have no numbers to compare, and their pointer has just been checked.
        continue;
      }
      EXPECT_HR(result.hr, S_OK);
      EXPECT_EQ(result.numbers, method.simulated);
      // A successful call must leave no error object on the thread, where a client could take it
      // for the outcome of this call.
      EXPECT_FALSE(TakeError().present);
    }
    // The puts of this round wrote the function and trigger properties; start the next round afresh.
    ASSERT_HR(As<IIviDriverOperation>()->InvalidateAllAttributes(), S_OK);
  }
}

TEST_F(DmmSimulation, ConfigureChangesNoCachedProperty) {
  ASSERT_HR(Initialize(), S_OK);
  // Puts a value in the cache first, so that a Configure call that wrote or dropped the function
  // would be noticed at the end.
  ASSERT_HR(Run("IQuvelle", "put_Function", Value(QuvelleFunctionACCurrent)).hr, S_OK);
  for (const OwnMethod& method : kOwnMethods) {
    // The prefix also takes in the Current and Voltage interfaces below IQuvelleConfigure; the
    // child test leaves out get_Current and get_Voltage, which configure nothing.
    if (std::string_view(method.interfaceName).starts_with("IQuvelleConfigure") && method.child == GUID_NULL) {
      EXPECT_HR(Run(method.interfaceName, method.methodName).hr, S_OK);
    }
  }
  EXPECT_EQ(Run("IQuvelle", "get_Function").numbers, std::vector<double>{QuvelleFunctionACCurrent});
  // GetConfiguration reports the fixed configuration, not what was configured.
  EXPECT_EQ(Run("IQuvelle", "GetConfiguration").numbers, (std::vector<double>{1, 10.0, 0.001}));
}

TEST_F(DmmSimulation, BeforeInitializeOnlyChildGettersRun) {
  for (const OwnMethod& method : kOwnMethods) {
    SCOPED_TRACE(std::string(method.interfaceName) + "::" + method.methodName);
    const CallResult result = Run(method.interfaceName, method.methodName);
    // A child getter needs no connection, so a client may collect the interfaces first and call
    // Initialize afterwards.
    if (method.child != GUID_NULL) {
      ExpectChild(method, result);
      continue;
    }
    EXPECT_HR(result.hr, kNotConnected);
    EXPECT_EQ(TakeError().description, "Quvelle: A connection to the instrument has not been established.");
    // The refusal comes before the outputs are emptied: GetConfiguration must leave three
    // kUntouched values, while Initiate, which has no outputs, compares two empty vectors.
    EXPECT_EQ(result.numbers, std::vector<double>(method.simulated.size(), kUntouched));
  }
}

TEST_F(DmmSimulation, PropertyTableCoversEveryReadWriteProperty) {
  std::vector<std::string> puts;
  // Going by the puts keeps read-only properties such as get_ActualRange out; they have a test of
  // their own. The 4 below is the length of "put_".
  for (const MethodCase* method : MethodsOf(OwnInstrumentMethod, DmmClassMethod))
    if (method->methodName.starts_with("put_"))
      puts.push_back(std::string(method->interfaceName) + "." + std::string(method->methodName.substr(4)));
  std::vector<std::string> listed;
  for (const Property& property : kProperties) listed.push_back(PropertyName(property));
  // The table need not follow the order of the method list, so both sides are sorted before they
  // are compared.
  std::sort(puts.begin(), puts.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(puts, listed);
}

TEST_F(DmmSimulation, PropertiesReadTheirDefaultUntilWritten) {
  ASSERT_HR(Initialize(), S_OK);
  for (const Property& property : kProperties) ExpectRead(property, property.neverWritten);
}

TEST_F(DmmSimulation, EachWriteIsReadBackAndChangesNoOtherProperty) {
  ASSERT_HR(Initialize(), S_OK);
  // Writes one property per round and then reads them all, so two properties that shared a slot in
  // the cache would be caught, for example IQuvelle.Function and IIviDmm.Function.
  for (const Property& written : kProperties) {
    SCOPED_TRACE("wrote " + PropertyName(written));
    ASSERT_HR(Put(written, written.written), S_OK);
    for (const Property& property : kProperties)
      ExpectRead(property, &property == &written ? written.written : property.neverWritten);
    // Without this the next round would still read the value written here, where it expects the
    // default.
    ASSERT_HR(As<IIviDriverOperation>()->InvalidateAllAttributes(), S_OK);
  }
}

TEST_F(DmmSimulation, InvalidationBringsBackTheDefaults) {
  ASSERT_HR(Initialize(), S_OK);
  // Four different calls that must have the same effect on the stored values. Each is wrapped as a
  // function, so the loop can run it after the properties have been written.
  const std::pair<const char*, std::function<HRESULT()>> invalidations[] = {
      {"Reset", [&] { return As<IIviDriverUtility>()->Reset(); }},
      {"ResetWithDefaults", [&] { return As<IIviDriverUtility>()->ResetWithDefaults(); }},
      {"InvalidateAllAttributes", [&] { return As<IIviDriverOperation>()->InvalidateAllAttributes(); }},
      {"Cache off", [&] { return As<IIviDriverOperation>()->put_Cache(VARIANT_FALSE); }},
  };
  for (const auto& [name, invalidate] : invalidations) {
    SCOPED_TRACE(name);
    // Gives every property a value other than its default; otherwise the reads below would pass
    // even if nothing had been invalidated.
    WriteAll();
    ASSERT_HR(invalidate(), S_OK);
    for (const Property& property : kProperties) ExpectRead(property, property.neverWritten);
    // Ends each round with the cache on, so that the rows don't depend on their order. After
    // "Cache off" the defaults have already been read with the cache still off.
    ASSERT_HR(As<IIviDriverOperation>()->put_Cache(VARIANT_TRUE), S_OK);
  }
}

TEST_F(DmmSimulation, SimulatedValuesAreKeptWithCacheOff) {
  ASSERT_HR(Initialize(), S_OK);
  // Has to come before the writes, because switching the cache off drops what is stored, as the
  // test above shows. What is written afterwards must still be read back in simulation.
  ASSERT_HR(As<IIviDriverOperation>()->put_Cache(VARIANT_FALSE), S_OK);
  WriteAll();
  for (const Property& property : kProperties) ExpectRead(property, property.written);
}

TEST_F(DmmSimulation, ReadOnlyAdvancedValuesReadZero) {
  ASSERT_HR(Initialize(), S_OK);
  for (const char* name : {"get_ActualRange", "get_ApertureTime", "get_ApertureTimeUnits"}) {
    SCOPED_TRACE(name);
    const CallResult result = Run("IIviDmmAdvanced", name);
    EXPECT_HR(result.hr, S_OK);
    EXPECT_EQ(result.numbers, std::vector<double>{0});
  }
}

TEST_F(DmmSimulation, DmmClassMethodsAreNotImplementedAndLeaveNoErrorObject) {
  ASSERT_HR(Initialize(), S_OK);
  int methods = 0;
  for (const MethodCase* method : MethodsOf(DmmClassMethod)) {
    // Properties of the class interfaces do work in simulation; it is the remaining methods that
    // answer E_NOTIMPL.
    if (method->IsProperty()) continue;
    SCOPED_TRACE(method->Name());
    ++methods;
    // An older error object on the thread, which the call must not leave behind.
    ASSERT_HR(Run("IQuvelleSystem", "WriteString").hr, kIoError);
    const CallResult result = method->call(driver, {}, false);
    EXPECT_HR(result.hr, E_NOTIMPL);
    EXPECT_FALSE(TakeError().present);
    // The expected vector takes its length from the result, so this checks the values and not
    // their number; a method without outputs compares two empty vectors.
    EXPECT_EQ(result.numbers, std::vector<double>(result.numbers.size(), 0));  // single output emptied
    EXPECT_FALSE(result.pointerHandedOut);
  }
  // Keeps the test from passing with nothing checked if the filter above ever matched fewer
  // methods.
  EXPECT_EQ(methods, 14);
}

TEST_F(DmmSimulation, NullOutputNamesTheMethodAndTheParameter) {
  ASSERT_HR(Initialize(), S_OK);
  for (const MethodCase* method : MethodsOf(OwnInstrumentMethod, DmmClassMethod, DirectIoMethod)) {
    // A method without outputs, such as a put, has no pointer that could be null.
    if (method->outputs == 0) continue;
    SCOPED_TRACE(method->Name());
    // The null check comes first: direct I/O methods answer this status and not the simulation
    // refusal, and class methods answer it and not E_NOTIMPL.
    EXPECT_HR(method->call(driver, {}, true).hr, kNullPointer);
    // GetConfiguration has three outputs and the message names the first one; the others are
    // expected to name theirs "val".
    EXPECT_EQ(TakeError().description,
              NullPointerText(method->methodName, method->methodName == "GetConfiguration" ? "Function" : "val"));
  }
}

TEST_F(DmmSimulation, SystemMethodsRefuseDirectIoInSimulation) {
  for (const MethodCase* method : MethodsOf(DirectIoMethod)) {
    SCOPED_TRACE(method->Name());
    // Before Initialize the missing connection is reported, not the simulation refusal that the
    // second loop expects.
    EXPECT_HR(method->call(driver, {}, false).hr, kNotConnected);
  }
  ASSERT_HR(Initialize(), S_OK);
  for (const MethodCase* method : MethodsOf(DirectIoMethod)) {
    SCOPED_TRACE(method->Name());
    // Passes 5000 so that put_IOTimeout tries to set a value that can be told from the zero read
    // at the end.
    const CallResult result = method->call(driver, Value(5000), false);
    EXPECT_HR(result.hr, kIoError);
    const TakenError error = TakeError();
    EXPECT_EQ(error.description,
              "Quvelle: I/O error: .\r\nDirect I/O operations are not available in simulation mode.");
    EXPECT_EQ(error.iid, IQuvelleSystem::iid);
    EXPECT_FALSE(result.pointerHandedOut);
  }
  // The refused put has stored nothing: the getter, itself refused, gives an emptied 0 and not
  // 5000.
  EXPECT_EQ(Run("IQuvelleSystem", "get_IOTimeout").numbers, std::vector<double>{0});
}

// WriteBytes' Buffer is an input passed by reference, so val is its single output and starts empty.
TEST_F(DmmSimulation, WriteBytesEmptiesItsCountBeforeTheHook) {
  ASSERT_HR(Initialize(), S_OK);
  // The call is refused in simulation, so the zero doesn't come from a finished write; an output
  // left alone would still hold kUntouched.
  EXPECT_EQ(Run("IQuvelleSystem", "WriteBytes").numbers, std::vector<double>{0});
}

TEST_F(DmmSimulation, PendingStacksHoldWhatTheyHeldBeforeEveryCall) {
  Quvelle* object = DriverObject(driver);
  // Puts one marker on each stack, makes the call and takes the markers off again. A call that
  // left an entry behind would hide the marker, and one that popped too much would have removed
  // it.
  auto expectBalanced = [&](const char* state, bool nullOutputs) {
    for (const MethodCase* method : MethodsOf(OwnInstrumentMethod, DirectIoMethod, DmmClassMethod)) {
      SCOPED_TRACE(std::string(state) + ": " + method->Name());
      object->PushCommand("outer command");
      object->PushResponseFormat("outer format");
      // The status is ignored on purpose: the balance has to hold for calls that succeed and for
      // calls that fail.
      method->call(driver, {}, nullOutputs);
      EXPECT_EQ(object->PopCommand(), "outer command");
      EXPECT_EQ(object->PopResponseFormat(), "outer format");
      // With the markers gone nothing may be pending, so a leftover underneath them would show
      // here.
      EXPECT_EQ(object->GetPendingCommand(), "");
      EXPECT_EQ(object->GetPendingResponseFormat(), "");
    }
  };
  // The three runs leave the methods by different ways: refused for want of a connection, run in
  // simulation, and stopped at a null output.
  expectBalanced("before Initialize", false);
  ASSERT_HR(Initialize(), S_OK);
  expectBalanced("simulating", false);
  expectBalanced("null outputs", true);
}

// Only a command whose every conversion prints a number is left unformatted in simulation.
TEST(InstrumentCommandTemplate, PrintsNumbersOnlyWhenEveryConversionIsNumeric) {
  // A template without conversions counts as numeric, since nothing in it can fail, and "%%" is a
  // literal percent sign. One conversion of another kind is enough to spoil the rest, as in
  // "%0.15lg,%{VARIANT_BOOL}s", and so is a lone "%" at the end.
  const std::pair<const char*, bool> kTemplates[] = {
      {"MEAS:VOLT:DC? %0.15lg,%0.15lg", true}, {"CONF:CAP", true},       {"TRIG:COUN %d", true},
      {"LEVEL 100%% %ld", true},               {"FUNC %{QuvelleFunctionEnum}s", false},
      {"SYST:TEXT %s", false},                 {"BAD %", false},         {"%0.15lg,%{VARIANT_BOOL}s", false},
  };
  for (const auto& [text, numbersOnly] : kTemplates) {
    SCOPED_TRACE(text);
    EXPECT_EQ(InstrumentCommand::PrintsNumbersOnly(text), numbersOnly);
  }
}

// In simulation a sent command that can fail to format (an enumeration value without a word) is still
// formatted: the failure is reported and the hook does not run. A numbers-only one runs the hook.
TEST_F(DmmSimulation, ACommandThatCanFailToFormatStillReportsTheFailure) {
  ASSERT_HR(Initialize(), S_OK);
  const struct {
    InstrumentCommand command;
    // The two commands differ only in the conversion: 99 has no word as a QuvelleFunctionEnum, but
    // %d can print it like any number.
    HRESULT expected;
  } kCases[] = {{{HookKind::Send, "FUNC %{QuvelleFunctionEnum}s", "", 0}, kInvalidValue},
                {{HookKind::Send, "FUNC %d", "", 0}, S_OK}};
  for (const auto& [command, expected] : kCases) {
    SCOPED_TRACE(command.command);
    // A descriptor made by hand lets the test pair put_Function with either command. It is given
    // the address of the command, which lives in kCases for the whole test.
    const CMethodDescriptor method(IQuvelle::iid, "IQuvelle", "put_Function", "(val)", 0, nullptr, &command);
    bool hookRan = false;
    // Records that it ran, because the status alone can't tell a hook that was skipped from one
    // that ran.
    auto hook = [&](Quvelle*) {
      hookRan = true;
      return S_OK;
    };
    const HRESULT hr =
        MethodFrame<Quvelle, decltype(hook)>{DriverObject(driver), method, hook}(static_cast<QuvelleFunctionEnum>(99));
    EXPECT_HR(hr, expected);
    EXPECT_EQ(hookRan, expected == S_OK);
    if (expected != S_OK) {
      // The message must quote the value that could not be turned into a word.
      EXPECT_NE(TakeError().description.find("'99'"), std::string::npos);
    }
  }
}

}  // namespace
