// The polled operations of the base session, generated from their table: each runs its NoPoll form and,
// once the exchange succeeded and is complete, returns the status of the driver's instrument-status poll.
#include "io/base_session.h"

#define POLLED(name, parameters, arguments, complete) \
  HRESULT CIoSession::name parameters { return Polled(name##NoPoll arguments, complete); }
#include "io/polled_operations.def"
