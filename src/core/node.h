// A node of the driver's node tree: the attribute cache, the pending stacks and the helpers that the
// driver's operations use to report errors. The driver object is the root node.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "com/exception.h"
#include "com/unknown.h"
#include "core/cache_entry.h"
#include "core/call_context.h"
#include "core/error_reporter.h"
#include "core/instr_error_poller.h"
#include "core/pending_stacks.h"

class CChildNode;
class CDriver;

// One row of a node's child-collection table.
struct NodeCollectionEntry {
  const char* name;
  std::vector<std::string> (*defaultNames)();
  CChildNode* (*createChild)();  // a new child holding one reference for the caller
};

class CNode : public IUnknown, public IInstrErrorPoller, public ICallContextProvider {
 public:
  CNode() = default;
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;
  virtual ~CNode();

  virtual HRESULT InitializeNode() = 0;
  virtual HRESULT CloseNode() = 0;
  virtual CDriver* GetDriver() = 0;
  virtual void ResetNode() {}
  virtual IErrorReporter* GetErrorReporter() = 0;
  virtual std::string GetModel() = 0;
  virtual bool IsInitialized() = 0;
  virtual bool IsSimulating() = 0;
  // Extra child names for a collection, after the table's default names.
  virtual HRESULT GetChildNames(const std::string& collection, std::vector<std::string>* names);
  // Null-terminated; empty for this driver.
  virtual const NodeCollectionEntry* const* GetChildCollectionTable() = 0;
  virtual std::string GetName() const { return {}; }

  void SetRoot(CNode* root);
  void SetParent(IUnknown* parent);
  bool IsRoot() const { return m_pRoot == this; }
  CNode* GetRoot() const { return m_pRoot; }
  size_t ChildCount(const std::string& collection) const;

  // Tree operations.
  HRESULT BuildNodeTree();
  HRESULT InitializeChildNodes();
  HRESULT CloseChildNodes();
  void ResetNodeTree();
  void InvalidateCacheTree();
  HRESULT ReleaseChildNodes();

  // Attribute cache. A key is always used with one value type: another type is E_UNEXPECTED.
  template <class T>
  CCacheEntry<T>* GetCacheEntry(const std::string& key) {
    std::unique_ptr<CCacheEntryBase>& slot = m_attributeCache[key];
    if (!slot) slot = std::make_unique<CCacheEntry<T>>();
    auto* entry = dynamic_cast<CCacheEntry<T>*>(slot.get());
    if (!entry) AtlThrow(E_UNEXPECTED);
    return entry;
  }
  // Removes and destroys every entry of this node.
  void ClearAttributeCache() { m_attributeCache.clear(); }

  // Pending command and reply format of the running instrument-specific method.
  void PushCommand(std::string command) { m_pendingCommands.Push(std::move(command)); }
  void PushResponseFormat(std::string format) { m_pendingResponseFormats.Push(std::move(format)); }
  std::string PopCommand() { return m_pendingCommands.Pop(); }
  std::string PopResponseFormat() { return m_pendingResponseFormats.Pop(); }
  const std::string& GetPendingCommand() const { return m_pendingCommands.Top(); }
  const std::string& GetPendingResponseFormat() const { return m_pendingResponseFormats.Top(); }

  // The pending command to the instrument: written with END, then the instrument status is polled.
  HRESULT WriteCommand();
  // The pending command written, its reply read and scanned with the pending reply format into outputs.
  template <class... Outputs>
  HRESULT QueryCommand(LONG /*timeout*/, Outputs... /*outputs*/) {
    return kNoInstrumentIo;
  }
  // Instrument I/O plugs in with the I/O session; until then a driver that does not simulate reaches no
  // instrument.
  static constexpr HRESULT kNoInstrumentIo = E_NOTIMPL;

  // Model lookups against the model-family table.
  bool IsSupportedModel();
  bool IsInstrumentInFamily(const std::string& family);
  bool IsInstrumentModel(const std::string& model);
  static bool IsModelInFamily(const std::string& model, const std::string& family);

  // Error reporting through the driver's reporter.
  HRESULT ReportError(int32_t messageId, ReportInserts inserts = {});
  HRESULT ReportErrorWithDescription(int32_t messageId, std::string_view description, ReportInserts inserts = {});
  // Message 8: integers printed with "%d", reals with "%.15g".
  template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, T value) {
    if constexpr (std::is_integral_v<T>)
      return GetErrorReporter()->ReportInvalidValue(method, parameter, static_cast<int32_t>(value), "%d", "");
    else
      return GetErrorReporter()->ReportInvalidValue(method, parameter, static_cast<double>(value), "%.15g", "");
  }
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value);
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, const char* value) {
    return ReportInvalidValue(method, parameter, std::string_view(value));
  }
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, const OLECHAR* value);

 protected:
  CNode* m_pRoot = nullptr;
  IUnknown* m_pParent = nullptr;

 private:
  HRESULT AttachToTree(CNode* root, IUnknown* parent);
  HRESULT CreateChildCollection(const NodeCollectionEntry& entry);

  struct ChildCollection {
    std::vector<CChildNode*> children;  // index order; one reference each
  };
  std::unordered_map<std::string, ChildCollection> m_childCollections;
  CPendingStack m_pendingCommands;
  CPendingStack m_pendingResponseFormats;
  std::unordered_map<std::string, std::unique_ptr<CCacheEntryBase>> m_attributeCache;  // keys with case
};

// A member of a child collection: named, and indexed by its position.
class CChildNode : public CNode {
 public:
  std::string GetName() const override { return m_strName; }
  LONG GetIndex() const { return m_lIndex; }

 private:
  friend class CNode;
  std::string m_strName;
  LONG m_lIndex = 0;
};
