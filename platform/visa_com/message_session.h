// The message-based session: IVisaSession, IMessage and a minimal IEventManager over one transport.
#pragma once

#include <memory>

#include "visa_com/transport.h"
#include "visa_com/visa_com.h"

// A new session that owns transport; *session receives its IVisaSession face.
HRESULT CreateMessageSession(std::unique_ptr<Transport> transport, IVisaSession** session);
