/*
 * Answers which classes implement given categories, from a mutex-guarded store shared by the whole
 * process. Registration through CategoryManager fills the store, and queries test classes against
 * it with Implements. An enumeration copies its matches into a GuidEnumerator, so later
 * registrations do not change a list already handed out. The registrar at the end puts the manager
 * into the class table during static initialization, which lets clients create it through
 * CoCreateInstance.
 */
#include "comrt/component_categories.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comrt/class_factory.h"
#include "comrt/object.h"

namespace {

// The classes of each category, in the order they joined it. The registry is not consulted: a class
// joins while its component is loaded.
struct CategoryStore {
  std::mutex lock;
  std::unordered_map<CATID, std::vector<CLSID>, GuidHash> classes;
};

CategoryStore& Store() {
  static CategoryStore store;
  return store;
}

// The caller must hold store.lock, since this reads the map and its vectors without locking. A
// class has to be in each listed category; with an empty list the test is true for any class, even
// one the store has not seen.
bool Implements(const CategoryStore& store, REFCLSID clsid, std::span<const CATID> categories) {
  return std::all_of(categories.begin(), categories.end(), [&](REFCATID catid) {
    const auto found = store.classes.find(catid);
    return found != store.classes.end() &&
           std::find(found->second.begin(), found->second.end(), clsid) != found->second.end();
  });
}

// A snapshot of ids handed out a few at a time.
class GuidEnumerator final : public IEnumGUID {
 public:
  // next must not exceed ids.size(), because Next and Skip subtract it from the size without a
  // check.
  GuidEnumerator(std::vector<GUID> ids, size_t next) : m_ids(std::move(ids)), m_next(next) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IUnknown::iid && riid != IEnumGUID::iid) return E_NOINTERFACE;
    *ppv = static_cast<IEnumGUID*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return m_refCount.Increment(); }
  ULONG Release() override {
    const ULONG count = m_refCount.Decrement();
    // The destructor is private, so the object lives on the heap and ends only here. The count is
    // kept in a local because the member is gone after the delete.
    if (count == 0) delete this;
    return count;
  }

  HRESULT Next(ULONG celt, GUID* rgelt, ULONG* pceltFetched) override {
    // The fetched count may be omitted only when at most one id is asked for, as S_OK or S_FALSE
    // alone then tells how many were written.
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    // Clamping to what is left keeps m_next within the list. With 5 ids and m_next at 3, a request
    // for 4 copies 2, moves m_next to 5 and returns S_FALSE; a request for 0 returns S_OK.
    const size_t count = std::min<size_t>(celt, m_ids.size() - m_next);
    std::copy_n(m_ids.begin() + static_cast<ptrdiff_t>(m_next), count, rgelt);
    m_next += count;
    if (pceltFetched) *pceltFetched = static_cast<ULONG>(count);
    return count == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    const size_t count = std::min<size_t>(celt, m_ids.size() - m_next);
    // Skipping past the end stops at the end and gives S_FALSE, so a following Next for one id
    // finds nothing.
    m_next += count;
    return count == celt ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_next = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumGUID** ppenum) override {
    if (!ppenum) return E_POINTER;
    // The clone gets its own copy of the ids and starts at the current position, after which the
    // two advance independently. Copying can throw, hence the boundary wrapper.
    return CallAtBoundary([&] {
      *ppenum = new GuidEnumerator(m_ids, m_next);
      (*ppenum)->AddRef();
      return S_OK;
    });
  }

 private:
  ~GuidEnumerator() = default;

  RefCount m_refCount;
  std::vector<GUID> m_ids;
  size_t m_next;
};

// The standard category manager. Classes require no categories here, so the required-category lists
// never exclude a class.
class CategoryManager : public CComObjectRoot, public ICatRegister, public ICatInformation {
 public:
  static constexpr bool kNotAggregatable = true;

  static std::span<const InterfaceMapEntry<CategoryManager>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<CategoryManager> kMap[] = {
        InterfaceEntry<CategoryManager, ICatRegister>(),
        InterfaceEntry<CategoryManager, ICatInformation>(),
    };
    return kMap;
  }
  // The class factory locks and unlocks this module as clients take and drop references to it.
  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }

  HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override {
    if (cCategories && !rgcatid) return E_POINTER;
    return CallAtBoundary([&] {
      CategoryStore& store = Store();
      std::lock_guard guard(store.lock);
      for (REFCATID catid : std::span(rgcatid, cCategories)) {
        // Indexing creates the category on its first registration. The search before the append
        // keeps each class once per category, so repeating a registration succeeds and leaves its
        // place in the order unchanged.
        std::vector<CLSID>& classes = store.classes[catid];
        if (std::find(classes.begin(), classes.end(), rclsid) == classes.end()) classes.push_back(rclsid);
      }
      return S_OK;
    });
  }
  HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override {
    if (cCategories && !rgcatid) return E_POINTER;
    CategoryStore& store = Store();
    std::lock_guard guard(store.lock);
    for (REFCATID catid : std::span(rgcatid, cCategories)) {
      const auto found = store.classes.find(catid);
      // Only the class is erased; a category left without classes stays in the map as an empty
      // list, which queries treat like an unknown category. Removing a class that is not there
      // also succeeds.
      if (found != store.classes.end()) std::erase(found->second, rclsid);
    }
    return S_OK;
  }
  HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID rgcatidImpl[], ULONG, const CATID[],
                                  IEnumCLSID** ppenumClsid) override {
    if (!ppenumClsid || (cImplemented && !rgcatidImpl)) return E_POINTER;
    *ppenumClsid = nullptr;
    return CallAtBoundary([&] {
      const std::span<const CATID> categories(rgcatidImpl, cImplemented);
      std::vector<CLSID> found;
      {
        CategoryStore& store = Store();
        // The inner scope ends the lock once the matches are collected, so the enumerator is
        // allocated without holding it.
        std::lock_guard guard(store.lock);
        // The first category's order is the order of the result.
        for (const auto& [catid, classes] : store.classes) {
          // With categories given, only the first one's list is walked, since a match must be in
          // it anyway. For {A, B} with A holding 1, 2, 3 and B holding 3, 1, the result is 1, 3.
          // With none given, every category is walked in the map's unspecified order, and the
          // search of found drops classes met twice.
          if (!categories.empty() && catid != categories.front()) continue;
          for (REFCLSID clsid : classes)
            if (std::find(found.begin(), found.end(), clsid) == found.end() && Implements(store, clsid, categories))
              found.push_back(clsid);
        }
      }
      *ppenumClsid = new GuidEnumerator(std::move(found), 0);
      (*ppenumClsid)->AddRef();
      return S_OK;
    });
  }
  HRESULT IsClassOfCategories(REFCLSID rclsid, ULONG cImplemented, const CATID rgcatidImpl[], ULONG,
                              const CATID[]) override {
    if (cImplemented && !rgcatidImpl) return E_POINTER;
    CategoryStore& store = Store();
    std::lock_guard guard(store.lock);
    // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED alone does not tell
    // a match.
    return Implements(store, rclsid, std::span(rgcatidImpl, cImplemented)) ? S_OK : S_FALSE;
  }

  // Category descriptions and required categories are not kept.
  HRESULT RegisterCategories(ULONG, CATEGORYINFO[]) override { return E_NOTIMPL; }
  HRESULT UnRegisterCategories(ULONG, CATID[]) override { return E_NOTIMPL; }
  HRESULT RegisterClassReqCategories(REFCLSID, ULONG, CATID[]) override { return E_NOTIMPL; }
  HRESULT UnRegisterClassReqCategories(REFCLSID, ULONG, CATID[]) override { return E_NOTIMPL; }
  HRESULT EnumCategories(LCID, IEnumCATEGORYINFO**) override { return E_NOTIMPL; }
  HRESULT GetCategoryDesc(REFCATID, LCID, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT EnumImplCategoriesOfClass(REFCLSID, IEnumCATID**) override { return E_NOTIMPL; }
  HRESULT EnumReqCategoriesOfClass(REFCLSID, IEnumCATID**) override { return E_NOTIMPL; }
};

// Constructed during static initialization, where an escaping exception would terminate the
// process; the catch below prevents that.
const struct CategoryManagerRegistrar {
  CategoryManagerRegistrar() {
    try {
      CoAddClassEntry({CLSID_StdComponentCategoriesMgr, {}, {}, GetClassObject<CategoryManager>});
    } catch (...) {
      // Out of memory while loading: creating the manager then reports the class as not registered.
    }
  }
} registrar;

}  // namespace
