/*
 * Serves the C attribute functions from one constexpr table built from attributes.def. A call
 * enters through an exported function, runs inside AtCBoundary, finds its row with FindAttribute
 * and then calls the row's getter or setter, which, except for the driver prefix, forwards to a
 * COM property through CallMember or CallTextMember. Those two take the session's interface and
 * convert the status, so the lookup needs neither. Static assertions keep the table in step with
 * the class counterpart table.
 */
#include "ivic/attribute_table.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "ivic/call_shapes.h"
#include "ivic/status_codes.h"

namespace ivic {

namespace {

// "(Vi, AttributeValue)": the value's name in the null-pointer text.
constexpr std::string_view kValueArguments = "(Vi, AttributeValue)";

// An attribute's name as a template argument: its callbacks name it in the texts they record.
template <size_t N>
struct AttributeName {
  // N counts the terminating null, so text stays a C string that converts to string_view. The
  // member must stay public for the type to be allowed as a template argument.
  char text[N];
  constexpr AttributeName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// A struct rather than a function because only class templates can be partially specialised, and
// text needs its own signature with a buffer size.
template <class T, class I, auto Face, auto Getter, AttributeName Name>
struct PropertyGetter {
  static ViStatus Get(ViSession vi, ViConstString, T* value) {
    return CallMember<I, Face>(CallSite{Name.text, kValueArguments}, Getter, vi, value);
  }
};
template <class I, auto Face, auto Getter, AttributeName Name>
struct PropertyGetter<ViString, I, Face, Getter, Name> {
  static ViStatus Get(ViSession vi, ViConstString, ViInt32 bufferSize, ViChar* value) {
    return CallTextMember<I, Face>(CallSite{Name.text, kValueArguments}, Getter, vi, bufferSize, value);
  }
};

template <class T, class I, auto Setter, AttributeName Name>
ViStatus SetProperty(ViSession vi, ViConstString, T value) {
  return CallMember<I>(CallSite{Name.text, kValueArguments}, Setter, vi, value);
}

// Ignores the session, so it answers for any handle. It has the signature of a text getter, so its
// row must be of type ViString.
ViStatus GetDriverPrefix(ViSession, ViConstString, ViInt32 bufferSize, ViChar* value) {
  return CopyToViString("Quvelle", bufferSize, value);
}

struct AttributeEntry {
  ViAttr id;
  AttributeRow row;
};

// Name: the attribute's id as written, "IVIDMM_ATTR_RANGE".
#define SESSION(Name, Type, Interface, Property) \
  &PropertyGetter<Type, Interface, &GetSessionInterface<Interface>, &Interface::get_##Property, Name>::Get
#define ANY_SESSION(Name, Type, Interface, Property) \
  &PropertyGetter<Type, Interface, &GetDriverIdentity, &Interface::get_##Property, Name>::Get
#define NO_SESSION(Name, Type, Interface, Property) &GetDriverPrefix
#define READ_ONLY(Name, Type, Interface, Property) nullptr
#define READ_WRITE(Name, Type, Interface, Property) &SetProperty<Type, Interface, &Interface::put_##Property, Name>
// Reach and Access are themselves macro names taken from each row: SESSION and READ_WRITE, for
// example, expand to the addresses of a getter and a setter. READ_ONLY leaves the setter null,
// which FindAttribute reports as not writable.
constexpr AttributeEntry kAttributes[] = {
#define QUVELLE_ATTRIBUTE(Id, Type, Reach, Access, Interface, Property) \
  {Id, AttributeCallbacks<Type>{Reach(#Id, Type, Interface, Property), Access(#Id, Type, Interface, Property)}},
#include "ivic/attributes.def"
};
#undef SESSION
#undef ANY_SESSION
#undef NO_SESSION
#undef READ_ONLY
#undef READ_WRITE

constexpr int kWritable = 0
#define QUVELLE_ATTRIBUTE(Id, Type, Reach, Access, Interface, Property) +(std::string_view(#Access) == "READ_WRITE")
#include "ivic/attributes.def"
    ;
// The attributes of the IVI DMM class are those of the counterpart table, each once.
constexpr bool IsClassAttribute(std::string_view id) { return id.starts_with("IVIDMM_ATTR_"); }
// Fails in both directions: for a class attribute without a counterpart, and for another attribute
// that has one.
#define QUVELLE_ATTRIBUTE(Id, Type, Reach, Access, Interface, Property) \
  static_assert(IsClassAttribute(#Id) == HasClassCounterpart(#Id), #Id " and the counterpart table differ");
#include "ivic/attributes.def"
constexpr int kClassAttributes = 0
#define QUVELLE_ATTRIBUTE(Id, Type, Reach, Access, Interface, Property) +IsClassAttribute(#Id)
#include "ivic/attributes.def"
    ;
// The check per row cannot see a counterpart that has no row here; comparing the totals does.
static_assert(kClassAttributes == CountClassCounterparts("IVIDMM_ATTR_"));
static_assert(std::size(kAttributes) == 54, "20 inherent, 26 IVI DMM class and 8 own attributes");
// 37 of the 54 rows are writable, which leaves 17 read-only; adding a row or changing its access
// means adjusting these numbers.
static_assert(kWritable == 37);

ViStatus Refuse(ViSession vi, ViStatus status) { return SetSessionErrorByStatus(vi, status); }

}  // namespace

// The type is checked before the direction: setting a read-only ViInt32 attribute through the
// ViReal64 function gives IVI_ERROR_TYPES_DO_NOT_MATCH, not IVI_ERROR_ATTR_NOT_WRITABLE.
// *callbacks is written only on success.
template <class T>
ViStatus FindAttribute(ViSession vi, ViAttr id, AttributeDirection direction, AttributeCallbacks<T>* callbacks) {
  const auto entry = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                  [id](const AttributeEntry& candidate) { return candidate.id == id; });
  if (entry == std::end(kAttributes)) return Refuse(vi, IVI_ERROR_INVALID_ATTRIBUTE);
  const auto* found = std::get_if<AttributeCallbacks<T>>(&entry->row);
  if (!found) return Refuse(vi, IVI_ERROR_TYPES_DO_NOT_MATCH);
  if (direction == AttributeDirection::GET && !found->get) return Refuse(vi, IVI_ERROR_ATTR_NOT_READABLE);
  if (direction == AttributeDirection::SET && !found->set) return Refuse(vi, IVI_ERROR_ATTR_NOT_WRITABLE);
  *callbacks = *found;
  return VI_SUCCESS;
}

}  // namespace ivic

namespace {

// The pack holds one pointer, or a buffer size and a pointer for text, so one template fits both
// getter signatures. The lookup comes first, so an unknown id is reported even when the pointer is
// null.
template <class T, class... Value>
ViStatus GetAttribute(ViSession vi, ViConstString repCap, ViAttr id, Value... value) {
  return ivic::AtCBoundary([&] {
    ivic::AttributeCallbacks<T> callbacks{};
    if (const ViStatus status = ivic::FindAttribute(vi, id, ivic::AttributeDirection::GET, &callbacks)) return status;
    return callbacks.get(vi, repCap, value...);
  });
}

template <class T, class Value>
ViStatus SetAttribute(ViSession vi, ViConstString repCap, ViAttr id, Value value) {
  return ivic::AtCBoundary([&] {
    ivic::AttributeCallbacks<T> callbacks{};
    if (const ViStatus status = ivic::FindAttribute(vi, id, ivic::AttributeDirection::SET, &callbacks)) return status;
    return callbacks.set(vi, repCap, value);
  });
}

}  // namespace

// Text is left out and written by hand below, since its getter takes a buffer size and its setter
// a ViConstString.
#define QUVELLE_ATTRIBUTE_FUNCTIONS(Type)                                                                        \
  extern "C" ViStatus Quvelle_GetAttribute##Type(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, \
                                                 Type* AttributeValue) {                                         \
    return GetAttribute<Type>(Vi, RepCapIdentifier, AttributeID, AttributeValue);                                \
  }                                                                                                              \
  extern "C" ViStatus Quvelle_SetAttribute##Type(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, \
                                                 Type AttributeValue) {                                          \
    return SetAttribute<Type>(Vi, RepCapIdentifier, AttributeID, AttributeValue);                                \
  }
QUVELLE_ATTRIBUTE_FUNCTIONS(ViInt32)
QUVELLE_ATTRIBUTE_FUNCTIONS(ViReal64)
QUVELLE_ATTRIBUTE_FUNCTIONS(ViBoolean)
QUVELLE_ATTRIBUTE_FUNCTIONS(ViSession)
#undef QUVELLE_ATTRIBUTE_FUNCTIONS

extern "C" ViStatus Quvelle_GetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                                 ViInt32 AttributeValueBufferSize, ViChar AttributeValue[]) {
  return GetAttribute<ViString>(Vi, RepCapIdentifier, AttributeID, AttributeValueBufferSize, AttributeValue);
}

extern "C" ViStatus Quvelle_SetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID,
                                                 ViConstString AttributeValue) {
  return SetAttribute<ViString>(Vi, RepCapIdentifier, AttributeID, AttributeValue);
}
