// Adds the Quvelle class to the process's class table when the library loads, so that a program linked
// with the driver creates it without a registration step.
#include "comrt/class_table.h"
#include "dmm/server_module.h"
#include "quvelle/quvelle_com.h"

namespace {

const struct QuvelleClassRegistrar {
  QuvelleClassRegistrar() {
    CoAddClassEntry({CLSID_Quvelle, PROGID_Quvelle, PROGID_QuvelleVersionIndependent, DllGetClassObject});
  }
} registrar;

}  // namespace
