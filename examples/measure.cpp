// Measures a DC voltage with the Quvelle driver and prints the meter's identity and the reading:
//
//   quvelle_com_demo RESOURCE ["option string"]
//   quvelle_com_demo TCPIP0::127.0.0.1::5025::SOCKET
//   quvelle_com_demo TCPIP0::127.0.0.1::5025::SOCKET "Simulate=true"
//
// It uses the driver's COM interfaces from C++; measure.c does the same through the driver's C functions.
// The driver's class is known to the process as soon as the program is linked with libquvelle: no
// registration step is needed before creating it.
#include <cstdio>
#include <string>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "quvelle/quvelle_com.h"

namespace {

// Prints what failed, its status and the driver's description of it; true when hr is a success.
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

void PrintLine(const char* label, const std::string& value) { std::printf("%-22s %s\n", label, value.c_str()); }

// The identity that the driver read from the meter with "*IDN?" during Initialize.
bool PrintIdentity(IQuvelle* driver) {
  const struct {
    const char* label;
    HRESULT (IIviDriverIdentity::*get)(BSTR*);
  } fields[] = {
      {"Manufacturer", &IIviDriverIdentity::get_InstrumentManufacturer},
      {"Model", &IIviDriverIdentity::get_InstrumentModel},
      {"Firmware revision", &IIviDriverIdentity::get_InstrumentFirmwareRevision},
  };
  CComPtr<IIviDriverIdentity> identity;
  if (!Check(driver->get_Identity(&identity), "Identity")) return false;
  for (const auto& field : fields) {
    CComBSTR value;
    if (!Check((identity->*field.get)(&value), field.label)) return false;
    PrintLine(field.label, value.ToAnsi());
  }
  return true;
}

// Configure -> Voltage -> DC(range 10 V, resolution 1 mV), then one reading with that configuration.
bool MeasureDCVolts(IQuvelle* driver) {
  CComPtr<IQuvelleConfigure> configure;
  CComPtr<IQuvelleConfigureVoltage> voltage;
  double volts = 0;
  if (!Check(driver->get_Configure(&configure), "Configure") || !Check(configure->get_Voltage(&voltage), "Voltage") ||
      !Check(voltage->DC(10.0, 0.001), "Configure DC voltage") || !Check(driver->Read(&volts), "Read"))
    return false;
  std::printf("%-22s %.6f V\n", "DC voltage", volts);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quvelle_com_demo RESOURCE [\"option string\"]\n");
    return 2;
  }
  const std::string resource = argv[1], options = argc > 2 ? argv[2] : "";

  CComPtr<IQuvelle> driver;
  if (!Check(CoCreateInstance(CLSID_Quvelle, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid,
                              reinterpret_cast<void**>(&driver)),
             "Creating the driver"))
    return 1;

  // IdQuery checks that the meter is a model this driver supports; Reset puts it in its default state.
  if (!Check(driver->Initialize(CComBSTR(resource), VARIANT_TRUE, VARIANT_TRUE, CComBSTR(options)), "Initialize"))
    return 1;
  PrintLine("Resource", resource);
  PrintLine("Options", options);

  const bool measured = PrintIdentity(driver) && MeasureDCVolts(driver);
  const bool closed = Check(driver->Close(), "Close");
  return measured && closed ? 0 : 1;
}
