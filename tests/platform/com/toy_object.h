// Small COM classes for the tests of the object glue: a toy with three interfaces that records what
// happens to it, an outer object that aggregates it, and a fixture that checks nothing is left behind.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <span>

#include "comrt/error_info.h"
#include "comrt/interface_map.h"
#include "comrt/module.h"
#include "comrt/object.h"
#include "comrt/support_error_info.h"

struct IToyCounter : IUnknown {
  static constexpr IID iid = MakeGuid("AEDA7820-F365-475A-B165-3F86F60B9790");
  virtual HRESULT Next(LONG* value) = 0;

 protected:
  ~IToyCounter() = default;
};

struct IToyNamed : IUnknown {
  static constexpr IID iid = MakeGuid("E77A1F88-CF39-4A3D-B97C-84D7A00A04BC");
  virtual HRESULT Name(LONG* id) = 0;

 protected:
  ~IToyNamed() = default;
};

struct IToyNamedEx : IToyNamed {
  static constexpr IID iid = MakeGuid("3704B427-6552-4CA1-8131-718C812C44E8");
  virtual HRESULT Rename(LONG id) = 0;

 protected:
  ~IToyNamedEx() = default;
};

// A second IToyNamed base of the toy, listed after the first in its map and so never handed out.
struct ToyNamedAdapter : IToyNamed {
 protected:
  ~ToyNamedAdapter() = default;
};

inline constexpr IID kNotImplementedIid = MakeGuid("68F0A902-8D78-4CAF-B53F-B9781256DE33");
inline constexpr CLSID kToyClsid = MakeGuid("360EED19-FA51-494B-8EB7-C08D90A7B62B");

// How the next toys behave; set by a test.
struct ToyBehaviour {
  bool throwInConstructor = false;
  HRESULT finalConstructResult = S_OK;
  bool selfReferenceInFinal = false;  // take and drop a reference in FinalConstruct and FinalRelease
};

// What happened to toys.
struct ToyEvents {
  int constructed = 0;
  int destroyed = 0;
  int finalConstructs = 0;
  int finalReleases = 0;
};

class Toy : public CComObjectRoot,
            public ISupportErrorInfoImpl<Toy>,
            public IToyCounter,
            public IToyNamedEx,
            public ToyNamedAdapter {
 public:
  static inline ToyBehaviour behaviour;
  static inline ToyEvents events;

  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }
  static std::span<const InterfaceMapEntry<Toy>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<Toy> kMap[] = {
        InterfaceEntry<Toy, ISupportErrorInfo>(),
        InterfaceEntry<Toy, IToyCounter>(),
        InterfaceEntry<Toy, IToyNamed, IToyNamedEx>(),
        InterfaceEntry<Toy, IToyNamedEx>(),
        InterfaceEntry<Toy, IToyNamed, ToyNamedAdapter>(),
    };
    return kMap;
  }
  static std::span<const IID> ErrorInfoInterfaces() {
    static constexpr IID kInterfaces[] = {IToyCounter::iid, IToyNamedEx::iid};
    return kInterfaces;
  }

  Toy() {
    if (behaviour.throwInConstructor) throw std::bad_alloc();
    ++events.constructed;
  }
  ~Toy() { ++events.destroyed; }

  HRESULT FinalConstruct() {
    ++events.finalConstructs;
    if (behaviour.selfReferenceInFinal) TouchSelf();
    return behaviour.finalConstructResult;
  }
  void FinalRelease() {
    ++events.finalReleases;
    if (behaviour.selfReferenceInFinal) TouchSelf();
  }

  HRESULT Next(LONG* value) override {
    *value = ++m_next;
    return S_OK;
  }
  HRESULT Name(LONG* id) override {
    *id = m_id;
    return S_OK;
  }
  HRESULT Rename(LONG id) override {
    m_id = id;
    return S_OK;
  }

 private:
  // As code does that hands out `this` while the object is being built or torn down.
  void TouchSelf() {
    IToyCounter* self = this;
    self->AddRef();
    self->Release();
  }

  LONG m_next = 0;
  LONG m_id = 0;
};

// An outer object that aggregates a toy: it answers IUnknown itself and passes every other interface to
// the aggregate's own unknown.
class ToyOuter final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IUnknown::iid) return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }

  IUnknown* inner = nullptr;
  ULONG references = 1;
};

class ToyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Toy::behaviour = {};
    Toy::events = {};
    ASSERT_EQ(Toy::GetModule().GetLockCount(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(Toy::events.constructed, Toy::events.destroyed);
    EXPECT_EQ(Toy::GetModule().GetLockCount(), 0);
  }
};
