#include "visa_com/formatted_io_488.h"

#include <span>
#include <string>

#include "comrt/class_factory.h"
#include "visa_com/visa_com.h"
#include "visa_com/visa_com_object_root.h"

namespace {

// A response is read in pieces of this size until it ends.
constexpr LONG kReadChunk = 4096;

class FormattedIO488 : public VisaComObjectRoot, public IFormattedIO488 {
 public:
  static std::span<const InterfaceMapEntry<FormattedIO488>> GetInterfaceMap() {
    static constexpr InterfaceMapEntry<FormattedIO488> kMap[] = {InterfaceEntry<FormattedIO488, IFormattedIO488>()};
    return kMap;
  }

  HRESULT get_IO(IMessage** ppIO) override {
    return Run([&] {
      if (!ppIO) AtlThrow(E_POINTER, "get_IO: the output pointer is null.");
      *ppIO = CComPtr<IMessage>(io_).Detach();
      return S_OK;
    });
  }
  // A new session starts with an empty write buffer.
  HRESULT putref_IO(IMessage* pIO) override {
    return Run([&] {
      io_ = pIO;
      writeBuffer_.clear();
      return S_OK;
    });
  }
  HRESULT WriteString(BSTR data, VARIANT_BOOL flushAndEND) override {
    return Run([&] {
      writeBuffer_ += BstrToAnsi(data);
      return flushAndEND != VARIANT_FALSE ? Flush(true) : S_OK;
    });
  }
  HRESULT FlushWrite(VARIANT_BOOL sendEND) override {
    return Run([&] { return Flush(sendEND != VARIANT_FALSE); });
  }
  // The session's failures pass up with the error object the session left.
  HRESULT ReadString(BSTR* pString) override {
    return Run([&] {
      if (!pString) AtlThrow(E_POINTER, "ReadString: the output pointer is null.");
      *pString = nullptr;
      IMessage& io = Io();
      std::string response;
      HRESULT status = visa::kSuccessMaxCount;
      while (status == visa::kSuccessMaxCount) {
        if (response.size() >= kMaxReadBytes) {
          AtlThrow(E_OUTOFMEMORY, "ReadString: the response is longer than the read limit of " +
                                      std::to_string(kMaxReadBytes) + " bytes; its rest waits in the session.");
        }
        CComBSTR piece;
        status = io.ReadString(kReadChunk, &piece);
        if (FAILED(status)) return status;
        response += piece.ToAnsi();
      }
      *pString = AnsiToBstr(response);
      return S_OK;
    });
  }

 private:
  template <class Body>
  HRESULT Run(Body&& body) noexcept {
    return CallAtBoundary(kVisaComErrorSource, [&] {
      const ObjectLock lock(this);
      return body();
    });
  }

  IMessage& Io() const {
    if (!io_) AtlThrow(visa::kErrorInvalidObject, "There is no I/O session: set the IO property first.");
    return *io_;
  }

  // Sends the write buffer with the session's send-END switch set to end for this write only. The buffer
  // is emptied also when the write fails, so a retry does not send its start twice.
  HRESULT Flush(bool end) {
    if (writeBuffer_.empty()) return S_OK;
    IMessage& io = Io();
    const CComBSTR text(writeBuffer_);
    writeBuffer_.clear();
    VARIANT_BOOL sendEnd = VARIANT_FALSE;
    HRESULT status = io.get_SendEndEnabled(&sendEnd);
    if (FAILED(status)) return status;
    const VARIANT_BOOL wanted = end ? VARIANT_TRUE : VARIANT_FALSE;
    if (sendEnd != wanted && FAILED(status = io.put_SendEndEnabled(wanted))) return status;
    LONG sent = 0;
    status = io.WriteString(text, &sent);
    if (sendEnd != wanted) {
      const HRESULT restored = io.put_SendEndEnabled(sendEnd);
      if (SUCCEEDED(status)) status = restored;
    }
    return status;
  }

  CComPtr<IMessage> io_;
  std::string writeBuffer_;  // text written without flushAndEND, sent by the next flush
};

}  // namespace

HRESULT GetFormattedIO488ClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GetClassObject<FormattedIO488>(clsid, riid, ppv);
}
