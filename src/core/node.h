// A node of the driver's node tree: the attribute cache, the pending stacks and the helpers that the
// driver's operations use to report errors. The driver object is the root node.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "comrt/exception.h"
#include "comrt/unknown.h"
#include "comrt/variant.h"
#include "core/cache_entry.h"
#include "core/call_context.h"
#include "core/enum_command.h"
#include "core/fixed_replies.h"
#include "base/error_reporter.h"
#include "io/instr_error_poller.h"
#include "core/pending_stacks.h"
#include "core/reply_format.h"
#include "io/io_session.h"

class CChildNode;
class CDriver;

// One row of a node's child-collection table.
struct NodeCollectionEntry {
  const char* name;
  std::vector<std::string> (*defaultNames)();
  CChildNode* (*createChild)();  // a new child holding one reference for the caller
};

// The target of QueryResponse's enumeration form. A VARIANT_BOOL is a short, so the target is wrapped to
// keep that form apart from the number form.
struct EnumReply {
  VARIANT_BOOL* value;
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
  // The driver's I/O session; it exists whether or not it is open.
  virtual IIoSession* GetIoSession() = 0;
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
  CCacheEntry<T>* GetCacheEntry(std::string_view key) {
    auto found = m_attributeCache.find(key);
    if (found == m_attributeCache.end())
      found = m_attributeCache.emplace(std::string(key), std::make_unique<CCacheEntry<T>>()).first;
    auto* entry = dynamic_cast<CCacheEntry<T>*>(found->second.get());
    if (!entry) AtlThrow(E_UNEXPECTED);
    return entry;
  }
  // Removes and destroys every entry of this node.
  void ClearAttributeCache() { m_attributeCache.clear(); }

  // Pending command and reply format of the running instrument-specific method. A popped text stays
  // valid until the next push.
  void PushCommand(std::string_view command) { m_pendingCommands.Push(command); }
  // A new empty pending command for the caller to format into; its storage is reused from call to call.
  std::string& PushEmptyCommand() { return m_pendingCommands.PushEmpty(); }
  void PushResponseFormat(std::string_view format) { m_pendingResponseFormats.Push(format); }
  // A fixed reply format tokenized once, so that the query does not tokenize it again.
  void PushResponseFormat(const CReplyFormat& format) { m_pendingResponseFormats.Push(format); }
  std::string_view PopCommand() { return m_pendingCommands.Pop(); }
  std::string_view PopResponseFormat() { return m_pendingResponseFormats.Pop(); }
  std::string_view GetPendingCommand() const { return m_pendingCommands.Top(); }
  std::string_view GetPendingResponseFormat() const { return m_pendingResponseFormats.Top(); }

  // The pending command printed as a format with the caller's arguments and ended with END; PrintfCommand
  // then polls the instrument status.
  template <class... Args>
  HRESULT PrintfCommand(Args&&... args) {
    return Printf(GetPendingCommand(), args...);
  }
  template <class... Args>
  HRESULT PrintfCommandNoPoll(Args&&... args) {
    return PrintfNoPoll(GetPendingCommand(), args...);
  }
  // The pending command to the instrument, written with END; WriteCommand then polls the instrument status.
  HRESULT WriteCommand();
  HRESULT WriteCommandNoPoll();
  // The pending command written with END, its reply scanned with the pending reply format into the outputs,
  // then the instrument status polled once. The command holds no conversions of its own, so the outputs
  // are the reply's targets. Enumeration outputs are scanned as 32-bit values and copied. A LONG output
  // ("%d") is scanned as a real, so that any numeric form is read whole; a value that is not an integer in
  // range, like any reply that does not scan, is message 23 naming the reply.
  template <class... Outputs>
  HRESULT QueryCommand(LONG timeout, Outputs*... outputs) {
    std::tuple<ScanTarget<Outputs>...> targets{ScanTarget<Outputs>(outputs)...};
    return std::apply(
        [&](auto&... target) {
          const std::array<FormatArg, sizeof...(Outputs)> list{target.Arg()...};
          FormatArgs args(list);
          constexpr bool kIntegersAsReals = (std::is_same_v<Outputs, LONG> || ...);
          bool replied = false;
          const HRESULT scanned = ScanPendingReply(timeout, kIntegersAsReals, &args, &replied);
          if (!replied) return scanned;
          const bool copied = (target.CopyBack() && ...);
          return FinishPendingQuery(scanned, copied);
        },
        targets);
  }
  // Message 23 for a reply the running method could not read as asked; the description names the reply
  // and, when it is not the method's own, the query it answers.
  HRESULT ReportUnrecognizedReply(std::string_view reply, std::string_view query = {});

  // A reply word of the enumeration for the running method and the instrument model; false when the
  // enumeration has no words there (or none of type T) or the word is not one of them. Reports nothing.
  template <class T>
  bool CommandToEnum(std::string_view enumName, std::string_view text, T* value) {
    const auto* converter = dynamic_cast<const CEnumCommandConverter<T>*>(FindRunningMethodConverter(enumName));
    return converter && converter->CommandToEnum(GetModel(), text, value);
  }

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
  // Message 42 or 43 with the text of the thread's error object (taken, so cleared) as the description.
  HRESULT ReportIoError();
  HRESULT ReportIoTimeout();

  // Forwards to the I/O session (flush, flushToEnd and the -2 timeout where the table adds them).
  // QueryResponse writes the pending command and reads its reply; its enumeration form reads a word of the
  // running method's VARIANT_BOOL table (0 and message 23 for any other reply). QueryString reads the
  // first white-space-delimited word of the reply into count bytes of a C string: count - 1 characters
  // at most. ReadStringRaw without useTermination reads with no read terminator. The element-type
  // selectors take VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8 (and VT_BSTR for lists); the SetBufferSize mask is
  // 16 (read), 32 (write) or 48 (both). An unknown VARIANT type, element type or mask is E_INVALIDARG
  // before any I/O. A ReadNumber into a VARIANT is always a VT_R8.
#define NODE_FORWARD(name, parameters, call) \
  HRESULT name parameters { return GetIoSession()->call; }
#define NODE_AFTER_COMMAND(name, parameters, read) \
  HRESULT name parameters {                        \
    const HRESULT hr = WriteCommandNoPoll();       \
    return FAILED(hr) ? hr : GetIoSession()->read; \
  }
#define NODE_PRINTF(name, print)                                 \
  template <class... Args>                                       \
  HRESULT name(std::string_view format, Args&&... args) {        \
    return Flushed(GetIoSession()->print(format, args...));     \
  }
#define NODE_FORMATTED_QUERY(parameters, read)                                   \
  template <class... Args>                                                       \
  HRESULT FormattedQuery parameters {                                            \
    const HRESULT hr = Flushed(GetIoSession()->PrintfNoPoll(format, args...));   \
    return FAILED(hr) ? hr : GetIoSession()->read;                               \
  }
#define NODE_OWN(name, parameters) HRESULT name parameters;
#include "core/node_session_forwards.def"

 protected:
  // The driver's converter of the enumeration for the running method; null when it has none.
  IEnumCommandConverter* FindRunningMethodConverter(std::string_view enumName);

  CNode* m_pRoot = nullptr;
  IUnknown* m_pParent = nullptr;

 private:
  // A scan target of QueryCommand: the output itself, or a stand-in whose value is copied back afterwards:
  // 32-bit for an enumeration, a real for a LONG. CopyBack is false for a real that no LONG holds exactly.
  template <class T>
  class ScanTarget {
   public:
    explicit ScanTarget(T* output) : m_pOutput(output) {
      if constexpr (kEnum) m_value = output ? static_cast<int32_t>(*output) : 0;
    }
    FormatArg Arg() {
      if constexpr (kEnum) return FormatArg(&m_value);
      else if constexpr (kInteger) return FormatArg(&m_real);
      else return FormatArg(m_pOutput);
    }
    bool CopyBack() {
      if constexpr (kEnum) {
        if (m_pOutput) *m_pOutput = static_cast<T>(m_value);
      } else if constexpr (kInteger) {
        if (!IsWholeLong(m_real)) return false;
        if (m_pOutput) *m_pOutput = static_cast<LONG>(m_real);
      }
      return true;
    }

   private:
    static constexpr bool kEnum = std::is_enum_v<T>;
    static constexpr bool kInteger = std::is_same_v<T, LONG>;
    static_assert(!kEnum || sizeof(T) == sizeof(int32_t));
    T* m_pOutput;
    int32_t m_value = 0;
    double m_real = 0;
  };

  // Sends the pending command and reads its reply whole into m_reply, so that a reply that does not scan
  // can be named, then scans it; with integersAsReals each "%d" of the format reads a real. *replied is
  // false when the exchange failed (its status is the result), else the result is the scan's.
  HRESULT ScanPendingReply(LONG timeout, bool integersAsReals, FormatArgs* args, bool* replied);
  // After the outputs took the scanned values (copied: every value fitted its output): message 23 naming
  // the reply, the scan's failure, or the status poll.
  HRESULT FinishPendingQuery(HRESULT scanned, bool copied);
  // The flush that ends a printed command, when the print succeeded.
  HRESULT Flushed(HRESULT printed) { return FAILED(printed) ? printed : GetIoSession()->Flush(true, kKeepTimeout); }

  struct ChildCollection {
    std::vector<CChildNode*> children;  // index order; one reference each
  };
  HRESULT AttachToTree(CNode* root, IUnknown* parent);
  HRESULT CreateChildCollection(const NodeCollectionEntry& entry);
  // Releases each child's own children, then the collection's reference on it.
  static void ReleaseChildren(const ChildCollection& collection);

  // Looked up by a string view, so that a key text needs no std::string of its own.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };

  std::unordered_map<std::string, ChildCollection> m_childCollections;
  CPendingStack m_pendingCommands;
  CPendingStack m_pendingResponseFormats;
  std::string m_reply;  // the last query's reply; its storage is reused from call to call
  std::unordered_map<std::string, std::unique_ptr<CCacheEntryBase>, KeyHash, std::equal_to<>>
      m_attributeCache;  // keys with case
};

// A member of a child collection: named, and indexed by its position.
class CChildNode : public CNode {
 public:
  IIoSession* GetIoSession() override;
  std::string GetName() const override { return m_strName; }

 private:
  friend class CNode;
  std::string m_strName;
  LONG m_lIndex = 0;
};
