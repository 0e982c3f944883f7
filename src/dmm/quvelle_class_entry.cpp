// Adds the Quvelle class to the process's class table when the library loads, so that a program linked
// with the driver creates it without a registration step.
#include "comrt/class_factory.h"
#include "comrt/class_table.h"
#include "comrt/object.h"
#include "dmm/quvelle.h"

namespace {

const struct QuvelleClassRegistrar {
  QuvelleClassRegistrar() {
    CoAddClassEntry({CLSID_Quvelle, PROGID_Quvelle, PROGID_QuvelleVersionIndependent, GetClassObject<Quvelle>});
  }
} registrar;

}  // namespace
