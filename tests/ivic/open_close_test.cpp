// Opening and closing against a stand-in driver class whose Initialize and Close give chosen statuses:
// what the caller's handle and the error slots hold afterwards.
#include <gtest/gtest.h>

#include <span>

#include "c_session.h"
#include "comrt/class_factory.h"
#include "comrt/error_info.h"
#include "comrt/interface_map.h"
#include "comrt/module.h"
#include "comrt/object.h"
#include "quvelle/quvelle_com.h"

namespace {

using ivic_test::LastError;
using support::PrintTo;

constexpr char kResource[] = "TCPIP0::127.0.0.1::1::SOCKET";

class StandInDriver : public CComObjectRoot, public IIviDriver {
 public:
  static inline HRESULT initializeResult = S_OK;
  static inline HRESULT closeResult = S_OK;

  static ComModule& GetModule() {
    static ComModule module;
    return module;
  }
  static std::span<const InterfaceMapEntry<StandInDriver>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<StandInDriver> kMap[] = {InterfaceEntry<StandInDriver, IIviDriver>()};
    return kMap;
  }

  HRESULT get_DriverOperation(IIviDriverOperation**) override { return E_NOTIMPL; }
  HRESULT get_Identity(IIviDriverIdentity**) override { return E_NOTIMPL; }
  HRESULT get_Utility(IIviDriverUtility**) override { return E_NOTIMPL; }
  HRESULT Initialize(BSTR, VARIANT_BOOL, VARIANT_BOOL, BSTR) override { return Give(initializeResult, "initialize"); }
  HRESULT get_Initialized(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT Close() override { return Give(closeResult, "close"); }

 private:
  // A status other than S_OK comes with an error object that names the call.
  static HRESULT Give(HRESULT hr, const char* call) {
    return hr == S_OK ? hr : SetErrorObject(hr, IIviDriver::iid, nullptr, call);
  }
};

// The real driver's factory, kept while the stand-in takes its class id.
IClassFactory* realFactory = nullptr;
HRESULT RealClassObject(REFCLSID, REFIID riid, void** ppv) { return realFactory->QueryInterface(riid, ppv); }

class OpenClose : public testing::Test {
 protected:
  void SetUp() override {
    if (!realFactory) {
      ASSERT_HR(S_OK, CoGetClassObject(CLSID_Quvelle, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                                       reinterpret_cast<void**>(&realFactory)));
    }
    CoAddClassEntry({CLSID_Quvelle, PROGID_Quvelle, PROGID_QuvelleVersionIndependent, GetClassObject<StandInDriver>});
  }
  void TearDown() override {
    CoAddClassEntry({CLSID_Quvelle, PROGID_Quvelle, PROGID_QuvelleVersionIndependent, RealClassObject});
    StandInDriver::initializeResult = StandInDriver::closeResult = S_OK;
  }

  ViSession vi = 99;
};

// S_FALSE is a success without an IVI-C status; it comes with an error object, which the session must not show.
TEST_F(OpenClose, AnInitializeSuccessOpensTheSessionWithoutAnError) {
  for (const HRESULT success : {S_OK, S_FALSE}) {
    SCOPED_TRACE(success);
    StandInDriver::initializeResult = success;
    EXPECT_HR(VI_SUCCESS, Quvelle_init(kResource, VI_TRUE, VI_TRUE, &vi));
    ASSERT_NE(vi, VI_NULL);
    const auto error = LastError(vi);
    EXPECT_HR(VI_SUCCESS, error.status);
    EXPECT_EQ(error.text, "");
    EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
  }
}

TEST_F(OpenClose, AnInitializeWarningOpensTheSessionWithTheWarningAndItsText) {
  StandInDriver::initializeResult = static_cast<HRESULT>(0x00047065);  // ID query not supported
  EXPECT_HR(IVI_WARN_NSUP_ID_QUERY, Quvelle_init(kResource, VI_TRUE, VI_TRUE, &vi));
  ASSERT_NE(vi, VI_NULL);
  const auto error = LastError(vi);
  EXPECT_HR(IVI_WARN_NSUP_ID_QUERY, error.status);
  EXPECT_EQ(error.text, "initialize");
  EXPECT_HR(VI_SUCCESS, Quvelle_close(vi));
}

TEST_F(OpenClose, AFailedInitializeLeavesNoSessionAndItsTextOnTheThread) {
  StandInDriver::initializeResult = static_cast<HRESULT>(0x8004705E);  // ID query failed
  EXPECT_HR(IVI_ERROR_ID_QUERY_FAILED, Quvelle_init(kResource, VI_TRUE, VI_TRUE, &vi));
  EXPECT_EQ(vi, VI_NULL);
  const auto error = LastError(VI_NULL);
  EXPECT_HR(IVI_ERROR_ID_QUERY_FAILED, error.status);
  EXPECT_EQ(error.text, "initialize");
}

TEST_F(OpenClose, AFailedCloseStillEndsTheSession) {
  ASSERT_HR(VI_SUCCESS, Quvelle_init(kResource, VI_TRUE, VI_TRUE, &vi));
  StandInDriver::closeResult = E_FAIL;
  EXPECT_HR(VI_ERROR, Quvelle_close(vi));
  EXPECT_HR(IVI_ERROR_INVALID_SESSION_HANDLE, Quvelle_close(vi));
}

}  // namespace
