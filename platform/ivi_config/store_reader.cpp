/*
 * Parses the XML text of a configuration store with libxml2 and turns it into a Store of plain
 * values, refusing whatever the format does not allow. ReadStore first builds the XML tree, with
 * handlers that keep the first parse error, then walks it with a Reader. The walk is driven by
 * constexpr tables of Field entries, one table per kind of item, whose functions call back into
 * the Reader for nested lists. References by name are gathered on the way and checked at the end,
 * since the sections may come in any order. Failures throw with file name and line;
 * QuvelleIviConfigReadStore turns them into a status.
 */
#include "ivi_config/store_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include <charconv>
#include <climits>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_set>

#include "comrt/bstr.h"
#include "comrt/exception.h"
#include "ivi_config/ivi_config_server.h"

namespace ivi_config {
namespace {

constexpr size_t kQuotedTextMax = 40;  // of a bad value quoted in an error

// Compares the element's local name; libxml2 keeps the namespace apart, so a default namespace
// declared on the root makes no difference.
bool IsNamed(const xmlNode* node, const char* name) { return xmlStrcmp(node->name, BAD_CAST name) == 0; }

std::string Tag(const xmlNode* node) { return "<" + std::string(reinterpret_cast<const char*>(node->name)) + ">"; }

// Shortens by bytes, so that one bad value cannot swell the message: a value of 45 bytes shows its
// first 40 followed by "...".
std::string Quoted(const std::string& text) {
  return "'" + (text.size() > kQuotedTextMax ? text.substr(0, kQuotedTextMax) + "..." : text) + "'";
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = at + text.size();
  while (at < end) {
    // On input the length tells how many bytes may be looked at, which keeps the decoder from
    // reading past the end; on output it is the number used.
    int length = static_cast<int>(std::min<ptrdiff_t>(end - at, 4));
    const int c = xmlGetUTF8Char(at, &length);
    if (c < 0) break;  // libxml2 hands out valid UTF-8 only
    // Characters beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper
    // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    if (c > 0xFFFF) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    at += length;
  }
  return out;
}

// A reference by name, checked once the whole store is read.
struct Reference {
  // Kept because the check runs after the walk, when the message must still point to the referring
  // element.
  long line;
  // Both selects the list to search in CheckReferences and appears in the error text.
  const char* kind;  // "hardware asset", "software module" or "driver session"
  std::u16string name;
};

class Reader;

// One child element an item may hold: its tag, whether it must be there, and how it is read into T.
template <class T>
struct Field {
  const char* element;
  bool required;
  // A plain function pointer, so that the tables can be constexpr; lambdas without captures
  // convert to it.
  void (*read)(Reader& reader, const xmlNode* element, T& item);
};

// Holds the state of a single read: the file name for messages and the references still to be
// checked. A second store needs a new Reader, or the references of the first would be checked
// against it.
class Reader {
 public:
  explicit Reader(const std::string& fileName) : m_fileName(fileName) {}

  [[noreturn]] void FailAt(long line, const std::string& what) const {
    AtlThrow(kErrorStoreInvalid, m_fileName + ":" + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void Fail(const xmlNode* node, const std::string& what) const { FailAt(xmlGetLineNo(node), what); }

  // Calls handle for each child element; text between them may only be white space.
  template <class Handle>
  void ForEachElement(const xmlNode* parent, Handle handle) {
    // Other nodes, such as comments, are passed over.
    for (const xmlNode* child = parent->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) handle(child);
      else if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(child))
        Fail(child, Tag(parent) + " holds text outside its elements");
    }
  }

  // The text of an element that holds only text (comments aside), as UTF-8.
  std::string Utf8Text(const xmlNode* element) const {
    // A comment or a CDATA section splits the text into several nodes, so the pieces are joined:
    // 12<!-- x -->34 reads as 1234. White space is kept, which makes a number or boolean with
    // blanks around it an error.
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
        text += reinterpret_cast<const char*>(child->content);
      else if (child->type != XML_COMMENT_NODE)
        Fail(child, Tag(element) + " may hold only text");
    }
    return text;
  }

  // The overloads are chosen by the type of the target, which lets ReadMember and ReadValue serve
  // every field type with the same call. A new value type needs an overload here.
  void Read(const xmlNode* element, std::u16string* value) const { *value = Utf8ToUtf16(Utf8Text(element)); }
  void Read(const xmlNode* element, int32_t* value) const { ReadNumber(element, value, "32-bit integer"); }
  void Read(const xmlNode* element, double* value) const { ReadNumber(element, value, "number"); }
  void Read(const xmlNode* element, bool* value) const {
    const std::string text = Utf8Text(element);
    // The match is exact: "True" and " true" are both refused.
    if (text == "true" || text == "1") *value = true;
    else if (text == "false" || text == "0") *value = false;
    else Fail(element, Tag(element) + " holds " + Quoted(text) + ": give true, false, 1 or 0");
  }
  void ReadName(const xmlNode* element, std::u16string* name) const {
    Read(element, name);
    // An empty name could not be referred to, because ReadReference takes empty text to mean no
    // reference.
    if (name->empty()) Fail(element, "the name is empty");
  }
  // A name that another item of the kind must carry; empty names none.
  void ReadReference(const xmlNode* element, const char* kind, std::u16string* name) {
    Read(element, name);
    // Only noted here, as the section that holds the named item may come later in the file.
    if (!name->empty()) m_references.push_back({xmlGetLineNo(element), kind, *name});
  }

  // Reads element's children into a T by fields: each at most once, the required ones present; a
  // <Description> is allowed anywhere and not kept.
  template <class T>
  T ReadItem(const xmlNode* element, std::span<const Field<T>> fields) {
    // Fields whose elements are absent keep the defaults of the type, for example true for a
    // session's cache.
    T item{};
    std::vector<bool> seen(fields.size());
    ForEachElement(element, [&](const xmlNode* child) {
      // Tested before the table, so several descriptions in one item are accepted and their
      // contents are not examined.
      if (IsNamed(child, "Description")) return;
      for (size_t i = 0; i < fields.size(); ++i) {
        if (!IsNamed(child, fields[i].element)) continue;
        if (seen[i]) Fail(child, Tag(child) + " appears twice in " + Tag(element));
        seen[i] = true;
        // The function gets the Reader because a field can be a list in its own right, which leads
        // back into ReadList and ReadItem.
        fields[i].read(*this, child, item);
        return;
      }
      Fail(child, Tag(element) + " cannot hold " + Tag(child));
    });
    // Done after the walk because the children may come in any order. The error gives the line of
    // the item itself, there being no child to point to.
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i]) Fail(element, Tag(element) + " has no <" + fields[i].element + ">");
    return item;
  }

  // The items of a list element, each an itemElement; with uniqueNames no two share a name.
  template <class T>
  std::vector<T> ReadList(const xmlNode* list, const char* itemElement, std::span<const Field<T>> fields,
                          bool uniqueNames = false) {
    std::vector<T> items;
    std::unordered_set<std::u16string> names;
    ForEachElement(list, [&](const xmlNode* child) {
      if (!IsNamed(child, itemElement)) Fail(child, Tag(list) + " cannot hold " + Tag(child));
      items.push_back(ReadItem(child, fields));
      // The test at compile time lets types without a name, such as VirtualRange and NamePair, use
      // the same function.
      if constexpr (requires { items.back().name; }) {
        // insert reports false when the name is already in the set. Names are compared exactly, so
        // two that differ in case count as different.
        if (uniqueNames && !names.insert(items.back().name).second)
          Fail(child, "a second " + Tag(child) + " is named " + Quoted(ToAnsi(items.back().name)));
      }
    });
    return items;
  }

  // Defined after the field tables, which it needs and which in turn need the complete Reader.
  DataComponents ReadDataComponents(const xmlNode* list);

  // Every reference names an item of the store.
  void CheckReferences(const Store& store) const {
    for (const Reference& reference : m_references) {
      // As a string_view, so that == below compares the text and not the pointers.
      const std::string_view kind = reference.kind;
      // Anything that is not one of the first two kinds is looked up among the driver sessions, so
      // a new kind of reference needs a branch of its own. A logical name must refer to a session
      // directly; another logical name does not count.
      const bool found = kind == "hardware asset"    ? FindByName(store.hardwareAssets, reference.name) != nullptr
                         : kind == "software module" ? FindByName(store.softwareModules, reference.name) != nullptr
                                                     : FindByName(store.driverSessions, reference.name) != nullptr;
      if (!found) FailAt(reference.line, "no " + std::string(kind) + " is named " + Quoted(ToAnsi(reference.name)));
    }
  }

 private:
  template <class Number>
  void ReadNumber(const xmlNode* element, Number* value, const char* kind) const {
    const std::string text = Utf8Text(element);
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and accepts neither leading blanks nor a plus sign. It stops
    // at the first character that does not fit, so "12abc" is caught by stop != end, while
    // 2147483648 for an int32_t is caught by the range error.
    const auto [stop, error] = std::from_chars(text.data(), end, *value);
    if (text.empty() || error != std::errc() || stop != end)
      Fail(element, Tag(element) + " holds " + Quoted(text) + ", which is no " + kind);
  }

  std::string m_fileName;
  std::vector<Reference> m_references;
};

// Reads a field element into a member of the item.
template <class T, auto member>
void ReadMember(Reader& reader, const xmlNode* element, T& item) {
  // The member is a template argument, so each one gets its own function with the signature that
  // Field::read wants, and its type selects the Read overload.
  reader.Read(element, &(item.*member));
}
template <class T>
void ReadItemName(Reader& reader, const xmlNode* element, T& item) {
  // Uses ReadName and not ReadMember so that an empty name is refused.
  reader.ReadName(element, &item.name);
}
template <class T>
void ReadDataComponentsOf(Reader& reader, const xmlNode* element, T& item) {
  item.dataComponents = reader.ReadDataComponents(element);
}

// A data component's value element, read as the kind the component's tag gives.
template <class Value>
void ReadValue(Reader& reader, const xmlNode* element, DataComponent& component) {
  // Read into a variable of its own first, because a new component holds an empty structure; the
  // assignment then switches the variant to the alternative for Value.
  Value value{};
  reader.Read(element, &value);
  component.value = std::move(value);
}
// Value must be present, but for a string it may be empty; an empty number or boolean is refused
// by its Read overload.
template <class Value>
constexpr Field<DataComponent> kValueFields[] = {
    {"Name", true, ReadItemName<DataComponent>},
    {"Value", true, ReadValue<Value>},
};
// A structure without <DataComponents> needs no special handling: the default of its value is an
// empty member list, which is already the structure alternative.
constexpr Field<DataComponent> kStructureFields[] = {
    {"Name", true, ReadItemName<DataComponent>},
    {"DataComponents", false,
     [](Reader& reader, const xmlNode* element, DataComponent& component) {
       component.value = reader.ReadDataComponents(element);
     }},
};
// In the order of the DataValue alternatives.
constexpr std::pair<const char*, std::span<const Field<DataComponent>>> kDataComponentElements[] = {
    {"IviStructure", kStructureFields},   {"IviString", kValueFields<std::u16string>},
    {"IviInteger", kValueFields<int32_t>}, {"IviReal", kValueFields<double>},
    {"IviBoolean", kValueFields<bool>},
};

// The child's tag decides which table reads it, and the table decides the type of the value. An
// IviStructure leads back here through kStructureFields, so the recursion is as deep as the
// structures are nested in the file.
DataComponents Reader::ReadDataComponents(const xmlNode* list) {
  DataComponents components;
  ForEachElement(list, [&](const xmlNode* child) {
    for (const auto& [tag, fields] : kDataComponentElements) {
      if (!IsNamed(child, tag)) continue;
      components.push_back(ReadItem(child, fields));
      return;
    }
    Fail(child, Tag(list) + " cannot hold " + Tag(child));
  });
  return components;
}

constexpr Field<VirtualRange> kVirtualRangeFields[] = {
    {"Min", true, ReadMember<VirtualRange, &VirtualRange::min>},
    {"Max", true, ReadMember<VirtualRange, &VirtualRange::max>},
    {"StartingPhysicalIndex", true, ReadMember<VirtualRange, &VirtualRange::startingPhysicalIndex>},
};
constexpr Field<VirtualName> kVirtualNameFields[] = {
    {"Name", true, ReadItemName<VirtualName>},
    {"MapTo", true, ReadMember<VirtualName, &VirtualName::mapTo>},
    {"VirtualRanges", false,
     [](Reader& reader, const xmlNode* element, VirtualName& name) {
       name.ranges = reader.ReadList<VirtualRange>(element, "IviVirtualRange", kVirtualRangeFields);
     }},
};
// Keys are read as ordinary text, so unlike names they may be empty.
constexpr Field<NamePair> kNamePairFields[] = {
    {"Key", true, ReadMember<NamePair, &NamePair::key>},
    {"Value", true, ReadMember<NamePair, &NamePair::value>},
};
constexpr Field<HardwareAsset> kHardwareAssetFields[] = {
    {"Name", true, ReadItemName<HardwareAsset>},
    {"IOResourceDescriptor", false, ReadMember<HardwareAsset, &HardwareAsset::ioResourceDescriptor>},
    {"DataComponents", false, ReadDataComponentsOf<HardwareAsset>},
};
constexpr Field<SoftwareModule> kSoftwareModuleFields[] = {
    {"Name", true, ReadItemName<SoftwareModule>},
    {"DataComponents", false, ReadDataComponentsOf<SoftwareModule>},
    {"NamePairs", false,
     [](Reader& reader, const xmlNode* element, SoftwareModule& module) {
       module.namePairs = reader.ReadList<NamePair>(element, "NamePair", kNamePairFields);
     }},
};
// Name alone is required. A session that leaves out the settings keeps the defaults of
// DriverSession: Cache and RangeCheck on, the other switches off, and no hardware asset or
// software module.
constexpr Field<DriverSession> kDriverSessionFields[] = {
    {"Name", true, ReadItemName<DriverSession>},
    {"HardwareAsset", false,
     [](Reader& reader, const xmlNode* element, DriverSession& session) {
       reader.ReadReference(element, "hardware asset", &session.hardwareAsset);
     }},
    {"SoftwareModule", false,
     [](Reader& reader, const xmlNode* element, DriverSession& session) {
       reader.ReadReference(element, "software module", &session.softwareModule);
     }},
    {"VirtualNames", false,
     [](Reader& reader, const xmlNode* element, DriverSession& session) {
       session.virtualNames = reader.ReadList<VirtualName>(element, "IviVirtualName", kVirtualNameFields);
     }},
    {"DataComponents", false, ReadDataComponentsOf<DriverSession>},
    {"Cache", false, ReadMember<DriverSession, &DriverSession::cache>},
    {"InterchangeCheck", false, ReadMember<DriverSession, &DriverSession::interchangeCheck>},
    {"QueryInstrStatus", false, ReadMember<DriverSession, &DriverSession::queryInstrStatus>},
    {"RangeCheck", false, ReadMember<DriverSession, &DriverSession::rangeCheck>},
    {"RecordCoercions", false, ReadMember<DriverSession, &DriverSession::recordCoercions>},
    {"Simulate", false, ReadMember<DriverSession, &DriverSession::simulate>},
    {"DriverSetup", false, ReadMember<DriverSession, &DriverSession::driverSetup>},
};
// Session is noted as a reference, so this section may stand before the driver sessions it points
// to.
constexpr Field<LogicalName> kLogicalNameFields[] = {
    {"Name", true, ReadItemName<LogicalName>},
    {"Session", true,
     [](Reader& reader, const xmlNode* element, LogicalName& name) {
       reader.ReadReference(element, "driver session", &name.session);
     }},
};
// Every section is optional, so a root element without children gives an empty store. These four
// lists ask for unique names, because references and lookups by name must lead to one item.
constexpr Field<Store> kStoreFields[] = {
    {"DriverSessions", false,
     [](Reader& reader, const xmlNode* element, Store& store) {
       store.driverSessions = reader.ReadList<DriverSession>(element, "IviDriverSession", kDriverSessionFields, true);
     }},
    {"HardwareAssets", false,
     [](Reader& reader, const xmlNode* element, Store& store) {
       store.hardwareAssets = reader.ReadList<HardwareAsset>(element, "IviHardwareAsset", kHardwareAssetFields, true);
     }},
    {"SoftwareModules", false,
     [](Reader& reader, const xmlNode* element, Store& store) {
       store.softwareModules =
           reader.ReadList<SoftwareModule>(element, "IviSoftwareModule", kSoftwareModuleFields, true);
     }},
    {"LogicalNames", false,
     [](Reader& reader, const xmlNode* element, Store& store) {
       store.logicalNames = reader.ReadList<LogicalName>(element, "IviLogicalName", kLogicalNameFields, true);
     }},
};

// Why parsing stopped: the first error, or a document type declaration, which could declare entities or
// fetch a file. Later errors follow from the first, so parsing stops there.
struct ParseFailure {
  bool failed = false;
  long line = 0;
  std::string message;
};

// Needs _private to point to a ParseFailure, which ReadStore arranges before parsing. Later calls
// leave the first failure in place.
void Record(xmlParserCtxtPtr parser, long line, std::string message) {
  auto* failure = static_cast<ParseFailure*>(parser->_private);
  if (!failure->failed) *failure = {true, line, std::move(message)};
}

// Records before stopping, so that whatever the stop itself sets off cannot take the place of the
// real cause.
void Stop(xmlParserCtxtPtr parser, long line, std::string message) {
  Record(parser, line, std::move(message));
  xmlStopParser(parser);
}

// The parser may have no current input, in which case the line is given as 0.
long CurrentLine(xmlParserCtxtPtr parser) { return parser->input ? parser->input->line : 0; }

// Takes the place of the library's own handler for a document type. libxml2 calls it before it
// reads the declarations inside, so stopping here keeps them from being processed.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  Stop(parser, CurrentLine(parser), "a document type declaration is not allowed in a store");
}

// libxml2 ends its messages with a newline, which would break up the sentence they are put into.
std::string TrimmedMessage(const char* message) {
  std::string text = message ? message : "the text is no XML";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The context is the parser's user data, by default the parser itself. Errors that libxml2 could
// recover from stop the read as well as fatal ones; warnings are let through.
void StopAtError(void* context, xmlErrorPtr error) {
  if (error->level >= XML_ERR_ERROR) Stop(static_cast<xmlParserCtxtPtr>(context), error->line, TrimmedMessage(error->message));
}

// An error from outside the parse proper (the converter of the text's encoding, the input layer) comes while
// the parser's input is in use, which stopping it there would free: it is only recorded, and the parse
// fails on its own right after (a recorded failure fails the read in any case).
void RecordOutsideError(void* context, xmlErrorPtr error) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (error->level >= XML_ERR_ERROR) Record(parser, CurrentLine(parser), TrimmedMessage(error->message));
}

// For its life, the calling thread's handler of the errors the XML library raises outside a parser's own
// context, which it would otherwise print on the program's stderr: they are recorded as the parse's.
class ThreadErrorsToParser {
 public:
  // The handler in force is saved in the initializers, before the body replaces it; the other way
  // round, the destructor would restore this object's own handler.
  explicit ThreadErrorsToParser(xmlParserCtxtPtr parser)
      : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(parser, RecordOutsideError);
  }
  ~ThreadErrorsToParser() { xmlSetStructuredErrorFunc(m_context, m_handler); }
  // A copy would restore the saved handler a second time, perhaps over one set in the meantime.
  ThreadErrorsToParser(const ThreadErrorsToParser&) = delete;
  ThreadErrorsToParser& operator=(const ThreadErrorsToParser&) = delete;

 private:
  xmlStructuredErrorFunc m_handler;
  void* m_context;
};

using ParserContext = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;
using Document = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

}  // namespace

Store ReadStore(std::string_view xml, const std::string& fileName) {
  static std::once_flag parserReady;
  // The library's global setup runs once even when several threads read their first store
  // together.
  std::call_once(parserReady, xmlInitParser);
  Reader reader(fileName);
  // xmlCtxtReadMemory takes the size as an int, so the cast below needs this check.
  if (xml.size() > INT_MAX) reader.FailAt(0, "the file is too big");

  ParserContext parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!parser || !parser->sax) AtlThrow(E_OUTOFMEMORY);
  ParseFailure failure;
  // The failure record and both handlers must be in place before parsing starts, since errors can
  // arise from the first byte on.
  parser->_private = &failure;
  parser->sax->internalSubset = RefuseDocumentType;
  parser->sax->serror = StopAtError;
  // No network, no entity substitution, no external subset; errors are reported here, not printed.
  const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
  Document document(nullptr, xmlFreeDoc);
  {
    // The inner scope gives the thread its previous error handler back as soon as parsing ends,
    // before anything below can throw.
    const ThreadErrorsToParser errorsToParser(parser.get());
    document.reset(
        xmlCtxtReadMemory(parser.get(), xml.data(), static_cast<int>(xml.size()), fileName.c_str(), nullptr, options));
  }
  // Looked at before the document, because a failure may have been recorded even though a tree was
  // built, and its message says more than the general one below.
  if (failure.failed) reader.FailAt(failure.line, failure.message);
  if (!document) reader.FailAt(0, "the text is no XML");

  // XML without a root element is not well formed and has failed above, so the root is used
  // without a null test.
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (!IsNamed(root, "IviConfigStore")) reader.Fail(root, "the root element is " + Tag(root) + ", not <IviConfigStore>");
  Store store = reader.ReadItem<Store>(root, kStoreFields);
  // Must follow ReadItem, which collects the references and fills the lists they are checked
  // against.
  reader.CheckReferences(store);
  return store;
}

}  // namespace ivi_config

// Lets no exception out, so all pointers must be valid and the outcome is in the status. *store is
// assigned after a complete read and keeps its old value on failure; *failure is written on
// failure alone.
HRESULT QuvelleIviConfigReadStore(const char* xml, size_t size, const char* fileName, ivi_config::Store* store,
                                  std::string* failure) noexcept {
  try {
    *store = ivi_config::ReadStore(std::string_view(xml, size), fileName);
    return S_OK;
  } catch (...) {
    // Taken inside the handler, where the current exception is still available, and before the
    // description, which may itself run out of memory.
    const HRESULT hr = HResultFromCurrentException();
    try {
      *failure = DescribeCurrentException(hr);
    } catch (const std::bad_alloc&) {
      // The status still tells what happened.
    }
    return hr;
  }
}
