/*
 * Builds a method's context record, qualified name included, once at construction.
 */
#include "core/call_context.h"

namespace {

std::string MemberName(const std::string& method) {
  const std::string prefix = method.substr(0, 4);
  return prefix == "get_" || prefix == "put_" ? method.substr(4) : method;
}

}  // namespace

// m_strQualifiedName must stay declared after the two members it reads; the parameters are
// moved-from by then.
CCallContext::CCallContext(REFIID iid, std::string interfaceName, std::string methodName)
    : m_iid(iid),
      m_strInterface(std::move(interfaceName)),
      m_strMethod(std::move(methodName)),
      m_strQualifiedName(m_strInterface + "." + MemberName(m_strMethod)) {}
