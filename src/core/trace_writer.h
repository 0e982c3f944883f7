// The driver's XML trace file: its name and folder, header and stylesheet reference, the lexical form of
// the text (one tab per open element, CR LF line ends, escaped values), the size limit and the periodic
// flush, and the listeners that receive every finished top-level record.
//
// The text goes through a buffer. The file on disk always holds a whole document: each write puts the
// text up to the end of the last finished top-level record in place of the root's end tag, followed by
// that end tag again, so a caller that dies between writes leaves a well-formed file with every record
// written so far. A write that fails (a full disk, a file-size limit) puts the file back as it was before
// the write and closes it: tracing stops there, and the calls go on.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/types.h"
#include "core/trace_listeners.h"
#include "core/trace_text.h"

enum TraceState : int32_t {
  TraceStateRecording = 0,  // a file is open and new records are written
  TraceStateClosed = 1,     // no file
  TraceStateFull = 2,       // the file grew beyond TraceSizeMax: it stays open, new records are not written
};

class CTraceWriter {
 public:
  // The DriverSetup trace settings; they keep their values from one Initialize to the next.
  struct Settings {
    bool trace = false;
    std::string traceName;  // empty: a generated name
    LONG traceSizeMax = 1000000;
    bool traceArray = false;
    LONG traceArraySizeMax = 10;
    LONG traceSaveInterval = 1;  // minutes between flushes
    std::string traceTransform;  // the stylesheet; empty: trace.xslt
  };

  CTraceWriter();
  ~CTraceWriter();
  CTraceWriter(const CTraceWriter&) = delete;
  CTraceWriter& operator=(const CTraceWriter&) = delete;

  // Initialize's trace step: ends any open file, loads the listeners again (releasing the earlier ones)
  // and opens a new file when Trace is on. The company names the stylesheet's folder.
  HRESULT Start(const std::string& identifier, const std::string& companyName);
  // Close asks for the file to be closed when its own trace record ends.
  void RequestClose() { m_bCloseRequested = true; }
  TraceState GetState() const { return m_eState; }
  // The file being written, or the last one.
  const std::string& GetFilePath() const { return m_strFilePath; }

  // The text. Attributes and markup may follow a start tag only. Nothing is written while no file is open.
  void StartElement(std::string_view name);
  void WriteAttribute(std::string_view name, std::string_view value);
  // Inside the open start tag: ready-made markup (attribute names, quotes and values that need no
  // escaping), and a value's text escaped. A record is written in these few large pieces.
  void WriteMarkup(std::string_view markup) {
    if (m_bStartTagOpen) m_buffer.Append(markup);
  }
  template <class Text>
  void WriteEscaped(Text text) {
    if (m_bStartTagOpen) m_buffer.AppendEscaped(text);
  }
  void EndElement();
  // An element that gets no children, written as StartElement and EndElement would write it but not kept
  // among the open elements: the parameters, status and time of a record.
  void StartEmptyElement(std::string_view name) {
    if (m_fd < 0 || m_elements.empty()) return;
    StartChildLine();
    m_buffer.Append('<');
    m_buffer.Append(name);
    m_bStartTagOpen = true;
  }
  void EndEmptyElement() {
    if (!m_bStartTagOpen) return;
    m_buffer.Append("/>\r\n");
    m_bStartTagOpen = false;
  }
  // A top-level record has ended: it goes to the listeners, and to the file once enough text waits.
  void EndTopLevelRecord();

  HRESULT OpenNewFile();
  HRESULT CloseFile();
  // At the end of each written record: writes and flushes the file once per save interval, and compares
  // its size with TraceSizeMax every time.
  HRESULT CheckLimits();
  // Closes the file when Close asked for it and no record is open any more.
  void CloseFileIfRequested();

  Settings m_settings;

 private:
  struct TraceElement {
    std::string_view name;
    bool hasChildren;
  };

  // Creates a new file at path, or at path_2, path_3 ... when that is taken; never opens an existing file.
  HRESULT CreateTraceFile(const std::string& path);
  // The system's error as the status, with an error object naming the file.
  static HRESULT FailToCreate(const std::string& path, int error);
  std::string FindStylesheet() const;
  // Ends the open start tag, as a child starts, and indents the child's line.
  void StartChildLine() {
    if (m_bStartTagOpen) {
      m_buffer.Append(">\r\n");
      m_elements.back().hasChildren = true;
    }
    AppendIndentation(m_elements.size());
  }
  // One tab per open element before this one.
  void AppendIndentation(size_t depth) {
    for (; depth > kTabs.size(); depth -= kTabs.size()) m_buffer.Append(kTabs);
    m_buffer.Append(kTabs.substr(0, depth));
  }
  static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  // The buffered text up to here is whole once tail follows it.
  void Commit(std::string_view tail);
  // Puts the committed text and its tail into the file. Returns 0, or the system's error of a failed write,
  // after which the file is abandoned.
  int WriteOut();
  // Puts the file back to the whole document it held before the failed write, and closes it.
  void AbandonFile();

  std::string m_strIdentifier;
  std::string m_strCompanyName;
  std::string m_strFilePath;
  bool m_bCloseRequested = false;
  time_t m_timeLastCheck = 0;
  DWORD m_dwProcessId;
  TraceState m_eState = TraceStateClosed;
  bool m_bStartTagOpen = false;  // only while a file is open
  int m_fd = -1;
  off_t m_fileEnd = 0;               // where the buffered text goes in the file
  std::string_view m_fileTail;       // the end tags in the file after m_fileEnd
  TraceText m_buffer;                // text not yet in the file
  size_t m_committed = 0;            // buffered bytes that form a whole document with m_committedTail
  std::string_view m_committedTail;  // the end tags that close the committed text
  size_t m_recordStart = 0;          // where the running top-level record starts in m_buffer
  std::vector<TraceElement> m_elements;
  CTraceListeners m_listeners;
};
