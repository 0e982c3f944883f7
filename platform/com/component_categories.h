// Component categories: which classes implement which category, so that a program finds the classes of a
// kind (the driver's trace listeners) without knowing them. The standard category manager class answers
// ICatRegister and ICatInformation over a store kept in this process; classes join a category with their
// class id.
#pragma once

#include "comrt/class_info.h"

using CATID = GUID;
using REFCATID = const GUID&;

struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  OLECHAR szDescription[128];
};

// An enumeration of GUIDs: class ids (IEnumCLSID) or category ids (IEnumCATID).
struct IEnumGUID : IUnknown {
  static constexpr IID iid = MakeGuid("0002E000-0000-0000-C000-000000000046");
  // Up to celt ids into rgelt; S_FALSE when fewer were left. pceltFetched may be null.
  virtual HRESULT Next(ULONG celt, GUID* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumGUID** ppenum) = 0;

 protected:
  ~IEnumGUID() = default;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;
struct IEnumCATEGORYINFO;

struct ICatRegister : IUnknown {
  static constexpr IID iid = MakeGuid("0002E012-0000-0000-C000-000000000046");
  virtual HRESULT RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) = 0;
  virtual HRESULT UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;

 protected:
  ~ICatRegister() = default;
};

struct ICatInformation : IUnknown {
  static constexpr IID iid = MakeGuid("0002E013-0000-0000-C000-000000000046");
  virtual HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenumCategoryInfo) = 0;
  virtual HRESULT GetCategoryDesc(REFCATID rcatid, LCID lcid, LPOLESTR* pszDesc) = 0;
  virtual HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID rgcatidImpl[], ULONG cRequired,
                                          const CATID rgcatidReq[], IEnumCLSID** ppenumClsid) = 0;
  virtual HRESULT IsClassOfCategories(REFCLSID rclsid, ULONG cImplemented, const CATID rgcatidImpl[],
                                      ULONG cRequired, const CATID rgcatidReq[]) = 0;
  virtual HRESULT EnumImplCategoriesOfClass(REFCLSID rclsid, IEnumCATID** ppenumCatid) = 0;
  virtual HRESULT EnumReqCategoriesOfClass(REFCLSID rclsid, IEnumCATID** ppenumCatid) = 0;

 protected:
  ~ICatInformation() = default;
};

// The category manager's class; it is in the class table from the moment this library loads.
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("0002E005-0000-0000-C000-000000000046");
