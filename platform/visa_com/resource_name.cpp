/*
 * Cuts a resource name into string_view pieces and turns it either into a resource kind or into
 * the full address of a TCPIP socket. Classifying looks at just the first part and the last field,
 * so a name can classify well and still fail the socket parse, which also checks board, port and
 * host. Both parsers return nullopt on failure and leave a clause in *problem, which
 * InvalidResourceNameText puts into a full sentence. Letter case is ignored by raising the input
 * to upper case before comparing it with upper-case words.
 */
#include "visa_com/resource_name.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "visa_com/visa_com.h"

namespace {

constexpr std::string_view kSeparator = "::";

// ASCII letters only, whatever the locale; other bytes pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper;
}

// Only text is raised, so prefix must be upper case already: a lower-case letter in it would never
// match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ToUpper(text.substr(0, prefix.size())) == prefix;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && ToUpper(text.substr(text.size() - suffix.size())) == suffix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts leading digits only. Callers compare the count with the size to test for nothing but
// digits, a test that empty text passes.
size_t CountDigits(std::string_view text) {
  return static_cast<size_t>(std::find_if_not(text.begin(), text.end(), IsDigit) - text.begin());
}

// A decimal number of at most five digits within [low, high]; false otherwise.
bool ParseNumber(std::string_view digits, int low, int high, int* value) {
  // At most five digits keeps the value within 99999, so from_chars cannot overflow and its result
  // needs no check. Leading zeros use up digits: "00080" is 80, "000080" is refused.
  if (digits.empty() || digits.size() > 5 || CountDigits(digits) != digits.size()) return false;
  std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  // An out-of-range number has already been stored in *value, so callers must not use it after
  // false.
  return *value >= low && *value <= high;
}

struct InterfaceWord {
  std::string_view word;
  SHORT type;
};
constexpr std::array<InterfaceWord, 7> kInterfaceWords{{
    {"TCPIP", visa::kInterfaceTcpip},
    {"GPIB", visa::kInterfaceGpib},
    {"GPIB-VXI", visa::kInterfaceGpibVxi},
    {"ASRL", visa::kInterfaceAsrl},
    {"VXI", visa::kInterfaceVxi},
    {"PXI", visa::kInterfacePxi},
    {"USB", visa::kInterfaceUsb},
}};

// The entry whose word, in any letter case and followed by nothing but a board number, is the whole part.
const InterfaceWord* FindInterfaceWord(std::string_view part) {
  for (const InterfaceWord& entry : kInterfaceWords) {
    if (!StartsWithNoCase(part, entry.word)) continue;
    const std::string_view board = part.substr(entry.word.size());
    // No board number passes too (0 == 0). "GPIB-VXI0" also starts with GPIB, but the "-VXI0" left
    // over has no leading digits, so the search goes on to the GPIB-VXI entry.
    if (CountDigits(board) == board.size()) return &entry;
  }
  return nullptr;
}

// "TCPIP, GPIB, ... or USB".
std::string InterfaceWordList() {
  std::string list;
  for (size_t i = 0; i < kInterfaceWords.size(); ++i) {
    if (i > 0) list += i + 1 == kInterfaceWords.size() ? " or " : ", ";
    list += kInterfaceWords[i].word;
  }
  return list;
}

// The last field of a name counts as its class only if it is one of these.
constexpr std::array<std::string_view, 7> kClassWords{"INSTR",     "SOCKET",  "RAW",   "INTFC",
                                                      "BACKPLANE", "SERVANT", "MEMACC"};

bool IsHostNameLabelChar(char c) { return IsDigit(c) || (Upper(c) >= 'A' && Upper(c) <= 'Z') || c == '-' || c == '_'; }

// A host name of dot-separated, non-empty labels.
bool IsHostName(std::string_view host) {
  // 253 characters in all and 63 per label are the limits of DNS names.
  if (host.size() > 253) return false;
  size_t labelLength = 0;
  for (const char c : host) {
    if (c == '.') {
      if (labelLength == 0) return false;
      labelLength = 0;
    } else if (IsHostNameLabelChar(c) && ++labelLength <= 63) {
      continue;
    } else {
      return false;
    }
  }
  // Zero here means an empty host or one that ends in a dot; both are refused.
  return labelLength != 0;
}

bool IsAddressLiteral(int family, const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two families. Only the verdict is used,
  // not the bytes.
  std::array<unsigned char, 16> address{};
  return inet_pton(family, host.c_str(), address.data()) == 1;
}

// The host field: a bracketed or bare IPv6 literal, an IPv4 literal or a host name. Empty on failure.
std::string ParseHost(std::string_view field, std::string* problem) {
  std::string host(field);
  // The form of the field picks one test, and a failure does not fall through to the next.
  // "10.0.0" is all digits and dots, so it must be an IPv4 literal and is not tried as a host
  // name. An empty field takes that branch too and fails there.
  if (field.size() >= 2 && field.front() == '[' && field.back() == ']') {
    host = field.substr(1, field.size() - 2);
    if (IsAddressLiteral(AF_INET6, host)) return host;
  } else if (host.find(':') != std::string::npos) {
    if (IsAddressLiteral(AF_INET6, host)) return host;
  } else if (host.find_first_not_of("0123456789.") == std::string::npos) {
    if (IsAddressLiteral(AF_INET, host)) return host;
  } else if (IsHostName(host)) {
    return host;
  }
  *problem =
      field.empty() ? "the host is missing" : "\"" + std::string(field) + "\" is not a host name or an IP address";
  return {};
}

}  // namespace

std::optional<ResourceKind> ClassifyResourceName(std::string_view name, std::string* problem) {
  const size_t firstSeparator = name.find(kSeparator);
  if (firstSeparator == std::string_view::npos) {
    *problem = name.empty() ? "the name is empty" : "it has no \"::\" between its parts";
    return std::nullopt;
  }
  const std::string_view firstPart = name.substr(0, firstSeparator);
  const InterfaceWord* entry = FindInterfaceWord(firstPart);
  if (!entry) {
    *problem = "its first part, \"" + std::string(firstPart) + "\", is no interface (" + InterfaceWordList() +
               ") with an optional board number";
    return std::nullopt;
  }
  // rest keeps its leading "::", so the rfind below always finds a separator. "GPIB0::22" leaves
  // "::22", whose last field "22" is no class word, and the class becomes INSTR.
  const std::string_view rest = name.substr(firstSeparator);
  if (rest.size() == kSeparator.size()) {
    *problem = "nothing follows \"::\"";
    return std::nullopt;
  }
  const std::string lastField = ToUpper(rest.substr(rest.rfind(kSeparator) + kSeparator.size()));
  const bool hasClass = std::find(kClassWords.begin(), kClassWords.end(), lastField) != kClassWords.end();
  return ResourceKind{entry->type, std::string(entry->word), hasClass ? lastField : "INSTR"};
}

std::string TcpipSocketAddress::CanonicalName() const {
  // Only an IPv6 literal has a colon in a parsed host. The brackets keep its colons apart from the
  // separators.
  const bool ipv6 = host.find(':') != std::string::npos;
  return "TCPIP" + std::to_string(board) + "::" + (ipv6 ? "[" + host + "]" : host) + "::" + std::to_string(port) +
         "::SOCKET";
}

std::string TcpipSocketAddress::Peer() const {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<TcpipSocketAddress> ParseTcpipSocketName(std::string_view name, std::string* problem) {
  constexpr std::string_view kPrefix = "TCPIP";
  constexpr std::string_view kSuffix = "::SOCKET";
  if (!StartsWithNoCase(name, kPrefix) || !EndsWithNoCase(name, kSuffix) ||
      name.size() < kPrefix.size() + kSuffix.size()) {
    *problem = "it does not start with TCPIP and end with ::SOCKET";
    return std::nullopt;
  }
  std::string_view rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());

  TcpipSocketAddress address;
  const std::string_view boardDigits = rest.substr(0, CountDigits(rest));
  int board = 0;
  // The board number may be missing and is then 0; the upper limit makes the cast to SHORT below
  // lossless.
  if (!boardDigits.empty() && !ParseNumber(boardDigits, 0, INT16_MAX, &board)) {
    *problem = "the board number must be 0 to 32767";
    return std::nullopt;
  }
  address.board = static_cast<SHORT>(board);
  rest.remove_prefix(boardDigits.size());
  // "TCPIP::SOCKET" ends here, since nothing is left between prefix and suffix.
  if (!rest.starts_with(kSeparator)) {
    *problem = "the interface word TCPIP and its board number must be followed by \"::\"";
    return std::nullopt;
  }
  rest.remove_prefix(kSeparator.size());

  // Searching from the end lets a bare IPv6 host keep its own "::": "::1::5025" splits into host
  // "::1" and port "5025".
  const size_t portSeparator = rest.rfind(kSeparator);
  if (portSeparator == std::string_view::npos) {
    *problem = "the name needs a host and a port";
    return std::nullopt;
  }
  int port = 0;
  const std::string_view portField = rest.substr(portSeparator + kSeparator.size());
  if (!ParseNumber(portField, 1, 65535, &port)) {
    *problem = "the port must be a number from 1 to 65535, not \"" + std::string(portField) + "\"";
    return std::nullopt;
  }
  address.port = static_cast<uint16_t>(port);
  address.host = ParseHost(rest.substr(0, portSeparator), problem);
  // An empty host can serve as the failure sign because ParseHost accepts no empty host; *problem
  // is already set.
  if (address.host.empty()) return std::nullopt;
  return address;
}

// problem must be a clause without a full stop, which is added here.
std::string InvalidResourceNameText(std::string_view name, std::string_view problem) {
  return "\"" + std::string(name) + "\" is not a VISA resource name: " + std::string(problem) +
         ". A socket resource is named TCPIP0::<host>::<port>::SOCKET, as in TCPIP0::127.0.0.1::5025::SOCKET.";
}
