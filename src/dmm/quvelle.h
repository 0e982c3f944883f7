// Quvelle: the meter's driver class. Its identity values and defaults, its error reporter, its 25 COM
// interfaces and the implementations that are its own (the rest is the framework's).
#pragma once

#include <memory>
#include <span>
#include <tuple>
#include <type_traits>

#include "com/driver_object.h"
#include "com/method_descriptor.h"
#include "dmm/interface_adapters.h"
#include "comrt/interface_map.h"
#include "comrt/module.h"
#include "dmm/quvelle_error_reporter.h"
#include "io/visa_com_session.h"

class Quvelle : public CDriverObject<Quvelle>
#define QUVELLE_INTERFACE(Name, Base, Category, Iid) , public InterfaceAdapter<Name, Quvelle>
#include "quvelle/quvelle_methods.def"
{
 public:
  static constexpr GUID kTypeLibrary = LIBID_QuvelleLib;

  Quvelle() = default;
  ~Quvelle() override;

  HRESULT FinalConstruct();
  void FinalRelease();
  HRESULT OnFinalConstruct() override;
  void OnFinalRelease() override;

  static std::span<const InterfaceMapEntry<Quvelle>> GetInterfaceMap();
  static std::span<const IID> ErrorInfoInterfaces();
  static ComModule& GetModule();

  // Framework operations the driver class answers.
  IErrorReporter* GetErrorReporter() override { return m_pErrorReporter.get(); }
  IIoSession* GetIoSession() override { return &m_session; }
  // The embedded session itself, for the operations that reach VISA-COM directly.
  CVisaComSession* GetVisaComSession() { return &m_session; }
  HRESULT InitializeNode() override { return S_OK; }
  HRESULT CloseNode() override { return S_OK; }
  const NodeCollectionEntry* const* GetChildCollectionTable() override;
  IEnumCommandConverter* FindEnumCommandConverter(std::string_view enumName, std::string_view methodKey) override;
  static const std::string& GetDriverName();

  // The implementation of a method without one of its own: a child getter hands out another interface of
  // this object, an own-interface method runs its hook kind, an IVI DMM class member is not implemented.
  auto DefaultImplementation(const CMethodDescriptor& method) {
    return [this, &method](auto... args) -> HRESULT {
      if constexpr (sizeof...(args) == 1 && (IsInterfaceOutput<decltype(args)> && ...))
        return HandOut(args...);
      else if (method.m_pCommand)
        return RunInstrumentHook(*method.m_pCommand, args...);
      else
        return E_NOTIMPL;
    };
  }

  // Hand-written implementations.
  HRESULT IQuvelle_GetConfiguration(QuvelleFunctionEnum* Function, double* Range, double* Resolution);
  HRESULT IQuvelleSystem_ReadBytes(SAFEARRAY** val);
  HRESULT IQuvelleSystem_ReadString(BSTR* val);
  HRESULT IQuvelleSystem_WriteBytes(SAFEARRAY** Buffer, LONGLONG* val);
  HRESULT IQuvelleSystem_WriteString(BSTR Data);
  HRESULT IQuvelleSystem_get_IOTimeout(LONG* val);
  HRESULT IQuvelleSystem_put_IOTimeout(LONG val);
  HRESULT IQuvelleSystem_get_DirectIO(IFormattedIO488** val);

 private:
  template <class T>
  static constexpr bool IsInterfaceOutput =
      std::is_pointer_v<T> && std::is_pointer_v<std::remove_pointer_t<T>> &&
      std::is_base_of_v<IUnknown, std::remove_pointer_t<std::remove_pointer_t<T>>>;

  template <class I>
  HRESULT HandOut(I** val) {
    return static_cast<CNode*>(this)->QueryInterface(I::iid, reinterpret_cast<void**>(val));
  }

  // The hook kinds of the own-interface methods.
  template <class... Args>
  HRESULT RunInstrumentHook(const InstrumentCommand& command, Args... args) {
    using Last = std::tuple_element_t<sizeof...(Args), std::tuple<void, Args...>>;  // void without args
    switch (command.kind) {
      case HookKind::Measured:
        if constexpr (std::is_same_v<Last, double*>) {
          double* reading = std::get<sizeof...(Args) - 1>(std::tie(args...));
          if (!IsSimulating()) return QueryCommand(-2, reading);
          *reading = command.simulated;
          return S_OK;
        }
        break;
      case HookKind::Send:
        return IsSimulating() ? S_OK : WriteCommand();
      case HookKind::PropertyWrite:
        return WriteCommand();
      case HookKind::PropertyQuery:
        if constexpr (sizeof...(Args) == 1 && std::is_pointer_v<Last>) return QueryCommand(-2, args...);
        break;
      case HookKind::Configuration:
        break;
    }
    return E_UNEXPECTED;  // a table row that does not fit the method's parameters
  }

  CVisaComSession m_session;
  std::unique_ptr<CQuvelleErrorReporter> m_pErrorReporter;
};
