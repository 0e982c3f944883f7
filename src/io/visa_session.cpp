/*
 * Sets line-feed termination and END on an opened session once the resource has reported an
 * interface type, class or name that marks it as line-oriented.
 */
#include "io/visa_session.h"

#include <string>

#include "base/text_util.h"
#include "io/visa_value_maps.h"

HRESULT CVisaSession::ApplyInterfaceDefaults() {
  LONG interfaceType = kOtherInterface;
  HRESULT hr = GetInterfaceType(&interfaceType);
  if (FAILED(hr)) return hr;
  std::string resourceClass;
  if (FAILED(GetResourceClass(&resourceClass))) resourceClass = "OTHER";
  std::string resourceName;
  resourceName = SUCCEEDED(GetResourceName(&resourceName)) ? ToUpper(resourceName) : "UNKNOWN";
  // A name with ::SOCKET is enough for TCPIP, so a socket is still recognised when the class query
  // failed and left OTHER; the upper-casing lets ::socket match too.
  if (interfaceType == kTcpipInterface && resourceName.find("::SOCKET") != std::string::npos) resourceClass = "SOCKET";
  const bool lineOriented =
      interfaceType == kSerialInterface || (interfaceType == kTcpipInterface && resourceClass == "SOCKET");
  if (!lineOriented) return S_OK;
  hr = SetTerminationCharacter('\n');
  // Both message interfaces have the switch; the session has one.
  if (SUCCEEDED(hr)) hr = static_cast<IIoSession*>(this)->SetTerminationCharacterEnabled(true);
  if (SUCCEEDED(hr)) hr = SetSendEndEnabled(true);
  return hr;
}
