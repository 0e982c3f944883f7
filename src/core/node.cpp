/*
 * Builds, initializes, closes and releases a tree of driver nodes, and carries the command, reply
 * and error traffic of a node's operations. BuildNodeTree attaches the whole tree first and
 * initializes it afterwards, parents before children; closing runs the other way. A query takes
 * its command and reply format from the pending stacks, keeps the reply in m_reply, scans it from
 * there and polls the instrument status only once the outputs have their values. The other helpers
 * check or convert arguments, then forward to the session and error reporter that the derived
 * class supplies.
 */
#include "core/node.h"

#include "comrt/error_info.h"
#include "base/shown_reply.h"
#include "core/driver.h"
#include "core/model_family_table.h"
#include "formatted_io/formatted_io.h"
#include "formatted_io/string_reader.h"

CNode::~CNode() = default;

HRESULT CNode::GetChildNames(const std::string&, std::vector<std::string>*) { return S_OK; }

void CNode::SetRoot(CNode* root) {
  if (root == m_pRoot) return;
  // A root points to itself without a reference, since counting itself would keep its count from
  // reaching zero. Other nodes hold one reference on the root.
  if (m_pRoot && m_pRoot != this) m_pRoot->Release();
  m_pRoot = root;
  if (m_pRoot && m_pRoot != this) m_pRoot->AddRef();
}

void CNode::SetParent(IUnknown* parent) {
  if (parent == m_pParent) return;
  if (m_pParent) m_pParent->Release();
  m_pParent = parent;
  if (m_pParent) m_pParent->AddRef();
}

size_t CNode::ChildCount(const std::string& collection) const {
  const auto found = m_childCollections.find(collection);
  return found == m_childCollections.end() ? 0 : found->second.children.size();
}

HRESULT CNode::BuildNodeTree() {
  HRESULT hr = AttachToTree(this, nullptr);
  // All collections exist by now, but no child is initialized yet: a node's InitializeNode runs
  // before those of its children.
  if (SUCCEEDED(hr)) hr = InitializeNode();
  if (SUCCEEDED(hr)) hr = InitializeChildNodes();
  return hr;
}

// Recurses through CreateChildCollection, which attaches each new child to the same root with this
// node as its parent. ResetNode runs before this node's new children are created.
HRESULT CNode::AttachToTree(CNode* root, IUnknown* parent) {
  SetRoot(root);
  SetParent(parent);
  ResetNode();
  for (const NodeCollectionEntry* const* entry = GetChildCollectionTable(); *entry; ++entry) {
    const HRESULT hr = CreateChildCollection(**entry);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CNode::CreateChildCollection(const NodeCollectionEntry& entry) {
  std::vector<std::string> names = entry.defaultNames ? entry.defaultNames() : std::vector<std::string>{};
  // The default names are already in the list, so names added here get the higher indexes. The
  // base version adds none.
  const HRESULT hr = GetChildNames(entry.name, &names);
  if (FAILED(hr)) return hr;
  // Filled locally and stored only when complete, so a failure on the way leaves an earlier
  // collection of this name as it was.
  ChildCollection collection;
  for (const std::string& name : names) {
    CChildNode* child = entry.createChild();
    if (!child) {
      ReleaseChildren(collection);
      return E_OUTOFMEMORY;
    }
    child->m_strName = name;
    // The size before the push is the position: the first child gets 0, the third gets 2.
    child->m_lIndex = static_cast<LONG>(collection.children.size());
    // The child joins the list before it is attached, so that ReleaseChildren also covers it when
    // attaching fails halfway.
    collection.children.push_back(child);
    const HRESULT attached = child->AttachToTree(m_pRoot, this);
    if (FAILED(attached)) {
      ReleaseChildren(collection);
      return attached;
    }
  }
  // Replacing an earlier collection releases its children.
  const auto earlier = m_childCollections.find(entry.name);
  if (earlier != m_childCollections.end()) ReleaseChildren(earlier->second);
  m_childCollections[entry.name] = std::move(collection);
  return S_OK;
}

void CNode::ReleaseChildren(const ChildCollection& collection) {
  for (CChildNode* child : collection.children) {
    // The grandchildren go first because each holds a reference on this child as its parent; the
    // child's count could not reach zero while they kept it.
    child->ReleaseChildNodes();
    child->Release();
  }
}

HRESULT CNode::InitializeChildNodes() {
  for (auto& [name, collection] : m_childCollections) {
    for (CChildNode* child : collection.children) {
      // Goes down one branch completely before the next sibling. Children of one collection follow
      // index order, but the map gives no fixed order between collections. The first failure ends
      // the walk.
      HRESULT hr = child->InitializeNode();
      if (SUCCEEDED(hr)) hr = child->InitializeChildNodes();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CNode::CloseChildNodes() {
  for (auto& [name, collection] : m_childCollections) {
    for (CChildNode* child : collection.children) {
      // Deepest nodes close first, so a node's CloseNode runs when everything below it is closed.
      // The node on which this is called is not closed here.
      HRESULT hr = child->CloseChildNodes();
      if (SUCCEEDED(hr)) hr = child->CloseNode();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

void CNode::ResetNodeTree() {
  ResetNode();
  for (auto& [name, collection] : m_childCollections)
    for (CChildNode* child : collection.children) child->ResetNodeTree();
}

void CNode::InvalidateCacheTree() {
  // Entries are invalidated but stay in the map, so pointers obtained from GetCacheEntry remain
  // valid, unlike after ClearAttributeCache.
  for (auto& [key, entry] : m_attributeCache) entry->Invalidate();
  for (auto& [name, collection] : m_childCollections)
    for (CChildNode* child : collection.children) child->InvalidateCacheTree();
}

HRESULT CNode::ReleaseChildNodes() {
  for (const NodeCollectionEntry* const* entry = GetChildCollectionTable(); *entry; ++entry) {
    const auto found = m_childCollections.find((*entry)->name);
    if (found == m_childCollections.end()) continue;
    // The collection leaves the map before its children are released, so a lookup made during
    // their release no longer finds them.
    ChildCollection collection = std::move(found->second);
    m_childCollections.erase(found);
    for (CChildNode* child : collection.children) {
      const HRESULT hr = child->ReleaseChildNodes();
      child->Release();
      if (FAILED(hr)) return hr;
    }
  }
  // Parents and children refer to each other, and children also refer to the root. Dropping both
  // references here breaks these cycles, which would otherwise keep the nodes alive.
  SetRoot(nullptr);
  SetParent(nullptr);
  return S_OK;
}

// The command is read from the top of the stack and stays there; popping it is left to the caller.
HRESULT CNode::WriteCommand() { return GetIoSession()->WriteString(GetPendingCommand(), true, kKeepTimeout); }

HRESULT CNode::WriteCommandNoPoll() {
  return GetIoSession()->WriteStringNoPoll(GetPendingCommand(), true, kKeepTimeout);
}

// One exchange: what is left of earlier replies is discarded first, so a late reply never becomes this
// query's value; the command goes out with END, the reply is read and scanned, and the status is polled once.
HRESULT CNode::ScanPendingReply(LONG timeout, bool integersAsReals, FormatArgs* args, bool* replied) {
  *replied = false;
  const HRESULT hr = GetIoSession()->QueryStringNoPoll(GetPendingCommand(), &m_reply, timeout);
  if (FAILED(hr)) return hr;
  *replied = true;
  CStringReader text(m_reply);
  // A format pushed in tokenized form is used directly, while a text format is parsed for this
  // call alone. Both paths must honour integersAsReals: a reply of 1E3 for a LONG output is then
  // read as the real 1000 and copied back as 1000.
  if (const CReplyFormat* parsed = m_pendingResponseFormats.TopParsed())
    return CFormattedIo::ScanV(&text, GetDriver(), parsed->Form(integersAsReals), *args);
  const CParsedFormat format(GetPendingResponseFormat(), CParsedFormat::Side::Scan,
                             integersAsReals ? ReadIntegerAsReal : nullptr);
  return CFormattedIo::ScanV(&text, GetDriver(), format, *args);
}

HRESULT CNode::FinishPendingQuery(HRESULT scanned, bool copied) {
  // The engine's plain mismatch; a failure it reported itself already has its own message.
  if (!copied || scanned == E_UNEXPECTED) return ReportUnrecognizedReply(m_reply);
  // The status poll follows only a successful scan, and its result becomes the result of the
  // query.
  return FAILED(scanned) ? scanned : GetIoSession()->PollErrors();
}

HRESULT CNode::ReportUnrecognizedReply(std::string_view reply, std::string_view query) {
  std::string description =
      "Method " + GetCallContext()->m_strQualifiedName + " received unrecognized string " + QuotedReply(reply);
  // With the query *OPC? the sentence ends "in reply to *OPC?."; without one it ends after the
  // quoted reply.
  if (!query.empty()) description += " in reply to " + std::string(query);
  return GetErrorReporter()->ReportUnexpectedResponse(description + ".");
}

namespace {

// The session's element code of a VARTYPE for the typed array reads; false for any other type.
bool ElementCode(VARTYPE type, bool textAllowed, LONG* code) {
  switch (type) {
    case VT_UI1: *code = kListUi1; return true;
    case VT_I2: *code = kListI2; return true;
    case VT_I4: *code = kListI4; return true;
    case VT_R4: *code = kListR4; return true;
    case VT_R8: *code = kListR8; return true;
    // Lists may hold text but binary blocks may not, so ReadList passes true here and
    // ReadIEEEBlock false.
    case VT_BSTR: *code = kListBstr; return textAllowed;
    default: return false;
  }
}

// An array read by read, handed out in *result as an array of the element type.
template <class Read>
HRESULT ReadArrayIntoVariant(VARTYPE elementType, VARIANT* result, Read read) {
  // Checked before the read, so a null result consumes nothing from the session.
  if (!result) return E_POINTER;
  SAFEARRAY* array = nullptr;
  const HRESULT hr = read(&array);
  if (FAILED(hr)) return hr;
  // The VARIANT is written only after a successful read. VariantInit frees nothing, so a caller
  // whose VARIANT still owns a value must clear it first.
  VariantInit(result);
  result->vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
  result->parray = array;
  return hr;
}

// The array a VARIANT holds, also through one reference; null when it holds none.
SAFEARRAY* ArrayOf(const VARIANT& value) {
  // VT_ARRAY | VT_R8 yields parray; with VT_BYREF added, pparray is followed once. The array still
  // belongs to the VARIANT's owner.
  if (!(value.vt & VT_ARRAY)) return nullptr;
  if (!(value.vt & VT_BYREF)) return value.parray;
  return value.pparray ? *value.pparray : nullptr;
}

// The VISA buffer masks of SetBufferSize.
constexpr LONG kReadBufferMask = 16;
constexpr LONG kWriteBufferMask = 32;

}  // namespace

HRESULT CNode::ReadStatusByte(LONG* value) {
  if (!value) return E_POINTER;
  SHORT statusByte = 0;
  const HRESULT hr = GetIoSession()->ReadStatusByte(&statusByte);
  // The session delivers a SHORT, widened here; on failure the caller's variable keeps its value.
  if (SUCCEEDED(hr)) *value = statusByte;
  return hr;
}

HRESULT CNode::QueryResponse(EnumReply reply, LONG timeout) {
  if (!reply.value) return E_POINTER;
  *reply.value = 0;
  constexpr LONG kMaxWordLength = 1024;
  std::string text;
  const HRESULT hr = QueryResponse(&text, kMaxWordLength, timeout);
  // A failed exchange and a recognized word both leave here with hr. Only a reply that arrived but
  // matches no word goes on to be reported.
  if (FAILED(hr) || CommandToEnum("VARIANT_BOOL", text, reply.value)) return hr;
  return ReportUnrecognizedReply(text);
}

HRESULT CNode::QueryString(std::string_view command, std::string* result, LONG count, LONG timeout) {
  LONG size = count;
  // The size goes in by address ahead of the text target. With a count of 10, at most 9 characters
  // are taken, as the C string needs one place for its terminator.
  return GetIoSession()->TimedQueryf(command, "%#$Cs", timeout, &size, result);
}

HRESULT CNode::ReadStringRaw(std::string* result, LONG, LONG timeout, bool useTermination) {
  IIoSession* session = GetIoSession();
  if (useTermination) return session->ReadString(result, timeout);
  // The terminator is session state that later reads depend on, so it is saved here and put back
  // even when the read fails.
  const std::string saved = session->GetReadTerminator();
  HRESULT hr = session->SetReadTerminator("");
  if (FAILED(hr)) return hr;
  hr = session->ReadString(result, timeout);
  const HRESULT restored = session->SetReadTerminator(saved);
  // A failed read outranks a failed restore. When both succeed, the read's own success code is
  // returned.
  return FAILED(hr) ? hr : FAILED(restored) ? restored : hr;
}

HRESULT CNode::WriteNumber(const VARIANT& value, bool flush, LONG timeout) {
  NumberValue number;
  // The type is compared whole, so a number held by reference, such as VT_BYREF | VT_R8, is
  // refused like an unlisted type.
  switch (value.vt) {
    case VT_UI1: number = value.bVal; break;
    case VT_I2: number = value.iVal; break;
    case VT_I4: number = value.lVal; break;
    case VT_R4: number = value.fltVal; break;
    case VT_R8: number = value.dblVal; break;
    default: return E_INVALIDARG;
  }
  return GetIoSession()->WriteNumber(number, flush, timeout);
}

HRESULT CNode::WriteList(const VARIANT& values, std::string_view separator, bool flush, LONG timeout) {
  SAFEARRAY* array = ArrayOf(values);
  return array ? WriteList(array, separator, flush, timeout) : E_INVALIDARG;
}

HRESULT CNode::WriteIEEEBlock(std::string_view command, const VARIANT& data, bool flush, LONG timeout) {
  SAFEARRAY* array = ArrayOf(data);
  return array ? WriteIEEEBlock(command, array, flush, timeout) : E_INVALIDARG;
}

HRESULT CNode::ReadNumber(VARTYPE, VARIANT* result, bool flushToEnd, LONG timeout) {
  double value = 0;
  HRESULT hr = GetIoSession()->ReadNumber(&value, flushToEnd, timeout);
  if (FAILED(hr)) return hr;
  if (!result) return E_POINTER;
  // Frees what the VARIANT held, such as a BSTR, before it is overwritten; the caller must
  // therefore pass an initialized one.
  const HRESULT cleared = VariantClear(result);
  if (FAILED(cleared)) return cleared;
  result->vt = VT_R8;
  result->dblVal = value;
  return hr;
}

HRESULT CNode::ReadList(VARTYPE elementType, std::string_view separators, SAFEARRAY** result, LONG timeout) {
  LONG code = 0;
  if (!ElementCode(elementType, true, &code)) return E_INVALIDARG;
  return GetIoSession()->ReadList(result, code, separators, timeout);
}

HRESULT CNode::ReadList(VARTYPE elementType, std::string_view separators, VARIANT* result, LONG timeout) {
  // The lambda goes through the array overload, so an unsupported element type fails there and the
  // VARIANT stays unchanged.
  return ReadArrayIntoVariant(elementType, result,
                              [&](SAFEARRAY** array) { return ReadList(elementType, separators, array, timeout); });
}

HRESULT CNode::ReadIEEEBlock(VARTYPE elementType, SAFEARRAY** result, bool seekToBlock, bool flushToEnd,
                             LONG timeout) {
  LONG code = 0;
  if (!ElementCode(elementType, false, &code)) return E_INVALIDARG;
  return GetIoSession()->ReadIEEEBlock(result, code, seekToBlock, flushToEnd, timeout);
}

HRESULT CNode::ReadIEEEBlock(VARTYPE elementType, VARIANT* result, bool seekToBlock, bool flushToEnd, LONG timeout) {
  return ReadArrayIntoVariant(elementType, result, [&](SAFEARRAY** array) {
    return ReadIEEEBlock(elementType, array, seekToBlock, flushToEnd, timeout);
  });
}

HRESULT CNode::SetBufferSize(LONG mask, LONG size) {
  switch (mask) {
    case kReadBufferMask: return GetIoSession()->SetBufferSize(kReadBuffer, size);
    case kWriteBufferMask: return GetIoSession()->SetBufferSize(kWriteBuffer, size);
    // The mask must match exactly: 48 sets both buffers, while 0 or 17 is refused.
    case kReadBufferMask | kWriteBufferMask: return GetIoSession()->SetBufferSize(kBothBuffers, size);
    default: return E_INVALIDARG;
  }
}

IEnumCommandConverter* CNode::FindRunningMethodConverter(std::string_view enumName) {
  // The qualified method name is part of the lookup, so the result depends on which method is
  // running.
  return GetDriver()->FindEnumCommandConverter(enumName, GetCallContext()->m_strQualifiedName);
}

// The model is asked for only once the driver is initialized; before that the answer is false, as
// in the two checks below.
bool CNode::IsSupportedModel() { return IsInitialized() && IsKnownModel(GetModel()); }

bool CNode::IsInstrumentInFamily(const std::string& family) {
  return IsInitialized() && IsModelInFamily(GetModel(), family);
}

bool CNode::IsInstrumentModel(const std::string& model) { return IsInitialized() && GetModel() == model; }

bool CNode::IsModelInFamily(const std::string& model, const std::string& family) {
  const std::set<std::string>* models = GetModelFamilyTable().ModelsOfFamily(family);
  // An unknown family has no set and gives false. With the present table, Quvelle is in
  // DefaultFamily, but quvelle is not.
  return models && models->count(model) != 0;
}

HRESULT CNode::ReportError(int32_t messageId, ReportInserts inserts) {
  return GetErrorReporter()->ReportError(messageId, inserts);
}

HRESULT CNode::ReportErrorWithDescription(int32_t messageId, std::string_view description, ReportInserts inserts) {
  return GetErrorReporter()->ReportErrorWithDescription(messageId, description, inserts);
}

HRESULT CNode::ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value) {
  return GetErrorReporter()->ReportInvalidValue(method, parameter, value, "");
}

HRESULT CNode::ReportInvalidValue(std::string_view method, std::string_view parameter, const OLECHAR* value) {
  return GetErrorReporter()->ReportInvalidValue(method, parameter, value, "");
}

// The description comes from the thread's error object, which a later COM call may replace, so
// this must run straight after the failed I/O.
HRESULT CNode::ReportIoError() { return GetErrorReporter()->ReportIoError(TakeErrorInfoDescription()); }

HRESULT CNode::ReportIoTimeout() { return GetErrorReporter()->ReportIoTimeout(TakeErrorInfoDescription()); }

// Child nodes have no session of their own; they all use the driver's, so a terminator or buffer
// size set through one affects the others.
IIoSession* CChildNode::GetIoSession() { return GetDriver()->GetIoSession(); }
