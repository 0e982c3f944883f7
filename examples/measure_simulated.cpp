// Measures a DC voltage with the Quvelle driver through its COM interfaces.
//
//   quvelle_demo ["option string"]     (default: "Simulate=true")
//
// The driver's class is known to the process as soon as the program is linked with libquvelle: no
// registration step is needed before creating it.
#include <cstdio>
#include <string>

#include "com/bstr.h"
#include "com/class_table.h"
#include "com/error_info.h"
#include "quvelle/quvelle_com.h"

namespace {

// Prints what failed and the driver's description of it; true when hr is a success.
bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::string description;
  CComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, &error) == S_OK) {
    CComBSTR text;
    error->GetDescription(&text);
    description = text.ToAnsi();
  }
  std::fprintf(stderr, "%s failed (0x%08X): %s\n", what, static_cast<unsigned>(hr), description.c_str());
  return false;
}

const char* YesNo(VARIANT_BOOL flag) { return flag ? "yes" : "no"; }

void PrintOperationFlags(IIviDriverOperation* operation) {
  const struct {
    const char* name;
    HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*);
  } flags[] = {
      {"Cache", &IIviDriverOperation::get_Cache},
      {"InterchangeCheck", &IIviDriverOperation::get_InterchangeCheck},
      {"QueryInstrumentStatus", &IIviDriverOperation::get_QueryInstrumentStatus},
      {"RangeCheck", &IIviDriverOperation::get_RangeCheck},
      {"RecordCoercions", &IIviDriverOperation::get_RecordCoercions},
      {"Simulate", &IIviDriverOperation::get_Simulate},
  };
  for (const auto& flag : flags) {
    VARIANT_BOOL value = VARIANT_FALSE;
    if (Check((operation->*flag.get)(&value), flag.name)) std::printf("%-22s %s\n", flag.name, YesNo(value));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* options = argc > 1 ? argv[1] : "Simulate=true";

  CComPtr<IQuvelle> driver;
  if (!Check(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                              reinterpret_cast<void**>(&driver)),
             "Creating the driver"))
    return 1;

  CComBSTR resource("TCPIP0::127.0.0.1::5025::SOCKET"), optionString(options);
  if (!Check(driver->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, optionString), "Initialize")) return 1;
  std::printf("Initialized with \"%s\"\n", options);

  CComPtr<IIviDriverOperation> operation;
  if (Check(driver.QueryInterface(&operation), "IIviDriverOperation")) PrintOperationFlags(operation);

  CComPtr<IIviDriverIdentity> identity;
  CComBSTR model;
  if (Check(driver.QueryInterface(&identity), "IIviDriverIdentity") &&
      Check(identity->get_InstrumentModel(&model), "InstrumentModel"))
    std::printf("%-22s %s\n", "Model", model.ToAnsi().c_str());

  // IQuvelle -> Measure -> Voltage -> DC(range 10 V, resolution 1 mV)
  CComPtr<IQuvelleMeasure> measure;
  CComPtr<IQuvelleMeasureVoltage> voltage;
  double volts = 0;
  int status = 0;
  if (Check(driver->get_Measure(&measure), "Measure") && Check(measure->get_Voltage(&voltage), "Voltage") &&
      Check(voltage->DC(10.0, 0.001, &volts), "Measure DC voltage"))
    std::printf("%-22s %g V\n", "DC voltage", volts);
  else
    status = 1;

  if (!Check(driver->Close(), "Close")) status = 1;
  return status;
}
