#include "core/trace_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "comrt/error_info.h"
#include "core/trace_file_names.h"

namespace {

constexpr std::string_view kRoot = "TraceRecords";
constexpr std::string_view kRootEndTag = "</TraceRecords>\r\n";
constexpr std::string_view kEmptyTagEnd = "/>\r\n";
constexpr size_t kWriteOutSize = 64 * 1024;  // buffered text that is written without waiting for a flush
constexpr int kMaxNumberedNames = 1000;
constexpr LONG kRecordEvent = 1;  // the kind of event a listener receives for a record

// The system's error number in an HRESULT's code, as the platform carries its own error numbers.
HRESULT HResultFromSystemError(int error) { return MakeHResult(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF)); }

// Writes the pieces whole at offset, also when the system takes them in parts.
bool WriteAllAt(int fd, iovec* pieces, int count, off_t offset) {
  while (count > 0) {
    const ssize_t written = ::pwritev(fd, pieces, count, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    offset += written;
    auto left = static_cast<size_t>(written);
    for (; count > 0 && left >= pieces->iov_len; ++pieces, --count) left -= pieces->iov_len;
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

CTraceWriter::CTraceWriter() : m_dwProcessId(static_cast<DWORD>(::getpid())) {}

CTraceWriter::~CTraceWriter() {
  m_listeners.Release();
  CloseFile();
}

HRESULT CTraceWriter::Start(const std::string& identifier, const std::string& companyName) {
  m_strIdentifier = identifier;
  m_strCompanyName = companyName;
  CloseFile();
  HRESULT hr = m_listeners.Load();
  if (SUCCEEDED(hr) && m_settings.trace) hr = OpenNewFile();
  return hr;
}

void CTraceWriter::StartElement(std::string_view name) {
  if (m_fd < 0) return;
  StartChildLine();
  if (m_elements.size() == 1) m_recordStart = m_buffer.Size();
  m_buffer.Append('<');
  m_buffer.Append(name);
  m_elements.push_back({name, false});
  m_bStartTagOpen = true;
}

void CTraceWriter::WriteAttribute(std::string_view name, std::string_view value) {
  if (!m_bStartTagOpen) return;
  m_buffer.Append(' ');
  m_buffer.Append(name);
  m_buffer.Append("=\"");
  m_buffer.AppendEscaped(value);
  m_buffer.Append('"');
}

void CTraceWriter::EndElement() {
  if (m_fd < 0 || m_elements.empty()) return;
  const TraceElement element = m_elements.back();
  m_elements.pop_back();
  if (!element.hasChildren) {
    m_buffer.Append(kEmptyTagEnd);
  } else {
    AppendIndentation(m_elements.size());
    m_buffer.Append("</");
    m_buffer.Append(element.name);
    m_buffer.Append(">\r\n");
  }
  m_bStartTagOpen = false;
}

void CTraceWriter::EndTopLevelRecord() {
  if (m_fd < 0 || m_elements.size() != 1) return;
  Commit(kRootEndTag);
  if (!m_listeners.Empty())
    m_listeners.FireOnTraceEvent(m_dwProcessId, m_strIdentifier, kRecordEvent,
                                 std::string_view(m_buffer).substr(m_recordStart));
  if (m_buffer.Size() >= kWriteOutSize) WriteOut();
}

HRESULT CTraceWriter::OpenNewFile() {
  if (m_eState == TraceStateRecording) return E_UNEXPECTED;
  CloseFile();
  const time_t now = ::time(nullptr);
  const HRESULT hr = CreateTraceFile(m_settings.traceName.empty() ? MakeDefaultTraceFileName(m_strIdentifier, now)
                                                                  : ResolveTraceFileName(m_settings.traceName));
  if (SUCCEEDED(hr)) {
    m_timeLastCheck = 0;  // the first record of a file is checked against the limit
    m_eState = TraceStateRecording;
  }
  return hr;
}

HRESULT CTraceWriter::CreateTraceFile(const std::string& path) {
  std::string candidate = path;
  int fd = -1;
  for (int number = 2; fd < 0; ++number) {
    // Exclusive creation never follows a link at the name and never opens an existing file.
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    const int error = errno;
    if (error != EEXIST || number > kMaxNumberedNames) {
      const HRESULT hr = HResultFromSystemError(error);
      SetErrorObject(hr, GUID_NULL, nullptr,
                     "The trace file '" + candidate + "' cannot be created: " + std::strerror(error) + ".");
      return hr;
    }
    candidate = NumberedFileName(path, number);
  }
  m_fd = fd;
  m_strFilePath = candidate;
  m_fileEnd = 0;
  m_buffer.Clear();
  m_buffer.Append("<?xml version=\"1.0\"?>\r\n");
  const std::string stylesheet = FindStylesheet();
  if (!stylesheet.empty()) {
    m_buffer.Append("<?xml-stylesheet type=\"text/xsl\" href=\"");
    m_buffer.AppendEscaped(FileUrl(stylesheet));
    m_buffer.Append("\"?>\r\n");
  }
  m_elements.clear();
  m_bStartTagOpen = false;
  StartElement(kRoot);
  Commit(kEmptyTagEnd);
  WriteOut();
  return S_OK;
}

// TraceTransform, or trace.xslt, in the transform folder when it names no folder of its own; empty when no
// file is there.
std::string CTraceWriter::FindStylesheet() const {
  const std::string& name = m_settings.traceTransform;
  std::string path = name.empty() || IsBareFileName(name) ? ResolveTransformPath(name.empty() ? "trace.xslt" : name,
                                                                                  m_strCompanyName)
                                                          : name;
  if (path.front() != '/') path = GetCurrentDirectoryPath() + "/" + path;
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? path : std::string();
}

void CTraceWriter::Commit(std::string_view tail) {
  m_committed = m_buffer.Size();
  m_committedTail = tail;
}

void CTraceWriter::WriteOut() {
  if (m_fd < 0 || m_committed == 0) return;
  iovec pieces[2] = {{const_cast<char*>(std::string_view(m_buffer).data()), m_committed},
                     {const_cast<char*>(m_committedTail.data()), m_committedTail.size()}};
  if (WriteAllAt(m_fd, pieces, 2, m_fileEnd)) m_fileEnd += static_cast<off_t>(m_committed);
  m_buffer.Consume(m_committed);
  m_recordStart = m_recordStart >= m_committed ? m_recordStart - m_committed : 0;
  m_committed = 0;
}

HRESULT CTraceWriter::CheckLimits() {
  const time_t now = ::time(nullptr);
  const LONG interval = m_settings.traceSaveInterval;
  if (interval > 0 && now - m_timeLastCheck < static_cast<time_t>(interval) * 60) return S_OK;
  HRESULT hr = S_OK;
  if (m_fd >= 0) {
    WriteOut();
    if (::fdatasync(m_fd) != 0) hr = HResultFromSystemError(errno);
  }
  if (SUCCEEDED(hr) && m_fileEnd + static_cast<off_t>(m_buffer.Size()) > m_settings.traceSizeMax) {
    if (m_settings.trace && m_eState != TraceStateClosed) m_eState = TraceStateFull;
    else hr = E_UNEXPECTED;
  }
  m_timeLastCheck = now;
  return hr;
}

HRESULT CTraceWriter::CloseFile() {
  if (m_fd >= 0) {
    while (!m_elements.empty()) EndElement();
    Commit({});
    WriteOut();
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
  }
  m_buffer.Clear();
  m_committed = 0;
  m_bCloseRequested = false;
  m_eState = TraceStateClosed;
  return S_OK;
}

void CTraceWriter::CloseFileIfRequested() {
  if (m_bCloseRequested && m_elements.size() <= 1) CloseFile();
}
