#include "visa_com/formatted_io.h"

#include <mutex>
#include <string>

#include "visa_com/com_object.h"
#include "visa_com/visa_com.h"
#include "visa_com/visa_error.h"

namespace {

// A response is read in pieces of this size until it ends.
constexpr LONG kReadChunk = 4096;

class FormattedIO488 final : public ComObject<FormattedIO488, IFormattedIO488> {
 public:
  IUnknown* FindInterface(REFIID riid) {
    return riid == IUnknown::iid || riid == IFormattedIO488::iid ? this : nullptr;
  }

  HRESULT get_IO(IMessage** ppIO) override {
    return Run([&] {
      if (!ppIO) ThrowVisaError(E_POINTER, "get_IO: the output pointer is null.");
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
      if (!pString) ThrowVisaError(E_POINTER, "ReadString: the output pointer is null.");
      *pString = nullptr;
      IMessage& io = Io();
      std::string response;
      HRESULT status = visa::kSuccessMaxCount;
      while (status == visa::kSuccessMaxCount) {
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
  friend class ComObject<FormattedIO488, IFormattedIO488>;
  ~FormattedIO488() = default;

  template <class Body>
  HRESULT Run(Body&& body) noexcept {
    return AtVisaBoundary([&] {
      std::lock_guard guard(lock_);
      return body();
    });
  }

  IMessage& Io() const {
    if (!io_) ThrowVisaError(visa::kErrorInvalidObject, "There is no I/O session: set the IO property first.");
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

  std::mutex lock_;
  CComPtr<IMessage> io_;
  std::string writeBuffer_;  // text written without flushAndEND, sent by the next flush
};

}  // namespace

HRESULT CreateFormattedIO488(REFIID riid, void** ppv) { return CreateComObject<FormattedIO488>(riid, ppv); }
