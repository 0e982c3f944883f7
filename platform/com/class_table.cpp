/*
 * Maps class ids to ProgIDs and class object functions in one mutex-guarded table, and creates
 * objects through it. CoCreateInstance asks CoGetClassObject for a factory, which comes from the
 * table entry or, when the table has none, from the registry. A table entry therefore takes
 * precedence over a registered class. The lock covers table access only and is released before a
 * component's function or the registry lookup runs.
 */
#include "comrt/class_table.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "comrt/exception.h"
#include "comrt/registered_server.h"

namespace {

struct ClassTable {
  std::mutex lock;
  std::unordered_map<CLSID, ClassEntry, GuidHash> classes;
};

// A function-local static is built on first use, so static initializers elsewhere can add classes
// whatever order they run in.
ClassTable& Table() {
  static ClassTable table;
  return table;
}

// Hands out a copy of the entry, which stays valid after the lock is released even if the class is
// then replaced or removed.
bool Find(REFCLSID clsid, ClassEntry* entry) {
  ClassTable& table = Table();
  std::lock_guard guard(table.lock);
  const auto found = table.classes.find(clsid);
  if (found == table.classes.end()) return false;
  *entry = found->second;
  return true;
}

}  // namespace

void CoAddClassEntry(const ClassEntry& entry) {
  ClassTable& table = Table();
  std::lock_guard guard(table.lock);
  table.classes.insert_or_assign(entry.clsid, entry);
}

bool CoRemoveClassEntry(REFCLSID clsid) {
  ClassTable& table = Table();
  std::lock_guard guard(table.lock);
  return table.classes.erase(clsid) != 0;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  return CallAtBoundary([&]() -> HRESULT {
    ClassEntry entry;
    if (!Find(clsid, &entry) || entry.progId.empty()) return REGDB_E_CLASSNOTREG;
    // Counts the terminator too: a 3-character ProgID takes (3 + 1) * 2 = 8 bytes.
    const size_t bytes = (entry.progId.size() + 1) * sizeof(OLECHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, entry.progId.c_str(), bytes);
    *lplpszProgID = copy;
    return S_OK;
  });
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid) {
  if (!lpszProgID || !pclsid) return E_INVALIDARG;
  // S_FALSE serves here as an internal "not in the table" mark, distinct from a failure caught at
  // the boundary; it sends the lookup on to the registry and is not itself returned.
  const HRESULT hr = CallAtBoundary([&]() -> HRESULT {
    ClassTable& table = Table();
    std::lock_guard guard(table.lock);
    for (const auto& [clsid, entry] : table.classes) {
      if (entry.progId == lpszProgID || entry.versionIndependentProgId == lpszProgID) {
        *pclsid = clsid;
        return S_OK;
      }
    }
    return S_FALSE;
  });
  return hr == S_FALSE ? CLSIDFromRegisteredProgID(lpszProgID, pclsid) : hr;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ClassEntry entry;
  const HRESULT hr = CallAtBoundary([&]() -> HRESULT { return Find(clsid, &entry) ? S_OK : S_FALSE; });
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return GetRegisteredClassObject(clsid, riid, ppv);
  // An entry with a null function ends the search here; the registry is not tried for it.
  return entry.getClassObject ? entry.getClassObject(clsid, riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CComPtr<IClassFactory> factory;
  const HRESULT hr = CoGetClassObject(clsid, dwClsContext, nullptr, IClassFactory::iid, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(pUnkOuter, riid, ppv);
}

// A zero-byte request still asks for one byte, so null means only that memory ran out.
void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }

void CoTaskMemFree(void* pv) { std::free(pv); }
