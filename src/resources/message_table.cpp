#include "resources/message_table.h"

#include <array>

namespace {

constexpr MessageTableEntry Message(int32_t number, std::string_view name, uint32_t status, DWORD helpContext,
                                    std::string_view text) {
  return {number, name, static_cast<HRESULT>(status), helpContext, text};
}

// Help context 3 points into Quvelle.chm; 0 means no help.
constexpr std::array kMessages{
    Message(1, "MSG_SUCCESS", 0x00000000, 0, "Quvelle: Success.\r\n"),
    Message(2, "MSG_UNRECOVERABLE_FAILURE", 0x80047000, 0, "Quvelle: Unrecoverable failure.\r\n"),
    Message(3, "MSG_INSTRUMENT_ERROR_DETECTED", 0x80047001, 0,
            "Quvelle: Instrument error detected.  Use ErrorQuery() to determine error(s).\r\n"),
    Message(4, "MSG_CANNOT_OPEN_FILE", 0x80047002, 0, "Quvelle: Cannot open file.\r\n"),
    Message(5, "MSG_ERROR_READING_FILE", 0x80047003, 0, "Quvelle: Error reading file.\r\n"),
    Message(6, "MSG_ERROR_WRITING_FILE", 0x80047004, 0, "Quvelle: Error writing file.\r\n"),
    Message(7, "MSG_INVALID_PATH_NAME", 0x8004700B, 0, "Quvelle: The path name is invalid.\r\n"),
    Message(8, "MSG_INVALID_VALUE", 0x80047010, 0,
            "Quvelle: Invalid value '%1' for method '%2', parameter '%3'.\r\n"),
    Message(9, "MSG_METHOD_NOT_SUPPORTED", 0x80047011, 0,
            "Quvelle: Does not support this class-compliant feature: method '%1'.\r\n"),
    Message(10, "MSG_PROPERTY_NOT_SUPPORTED", 0x80047012, 0,
            "Quvelle: Does not support this class-compliant feature: property '%1'.\r\n"),
    Message(11, "MSG_ENUM_VALUE_NOT_SUPPORTED", 0x80047013, 0,
            "Quvelle: Does not support this class-compliant feature: Enumeration value '%1' passed as the value "
            "for parameter '%2' in method '%3'.\r\n"),
    Message(12, "MSG_NOT_CONNECTED", 0x8004701D, 0,
            "Quvelle: A connection to the instrument has not been established.\r\n"),
    Message(13, "MSG_UNKNOWN_CHANNEL_NAME", 0x80047020, 0, "Quvelle: Unknown channel name.\r\n"),
    Message(14, "MSG_TOO_MANY_FILES_OPEN", 0x80047023, 0, "Quvelle: Too many files are opened.\r\n"),
    Message(15, "MSG_CHANNEL_NAME_REQUIRED", 0x80047044, 0, "Quvelle: A channel name is required.\r\n"),
    Message(16, "MSG_OPTION_NAME_MISSING", 0x80047049, 0,
            "Quvelle: The option string is missing an option name.\r\n"),
    Message(17, "MSG_OPTION_VALUE_MISSING", 0x8004704A, 0,
            "Quvelle: The option string is missing an option value.\r\n"),
    Message(18, "MSG_OPTION_NAME_UNKNOWN", 0x8004704B, 0,
            "Quvelle: The '%1' name in the option string is unknown.\r\n"),
    Message(19, "MSG_OPTION_VALUE_UNKNOWN", 0x8004704C, 0,
            "Quvelle: The '%1' value in the option string is unknown.\r\n"),
    Message(20, "MSG_OUT_OF_MEMORY", 0x80047056, 0, "Quvelle: Could not allocate necessary memory.\r\n"),
    Message(21, "MSG_OPERATION_IN_PROGRESS", 0x80047057, 0, "Quvelle: Operation in progress.\r\n"),
    Message(22, "MSG_NULL_POINTER", 0x80047058, 0,
            "Quvelle: Null pointer passed for method '%1', parameter '%2'.\r\n"),
    Message(23, "MSG_UNEXPECTED_RESPONSE", 0x80047059, 0, "Quvelle: Unexpected response from the instrument.\r\n"),
    Message(24, "MSG_FILE_NOT_FOUND", 0x8004705B, 0, "Quvelle: File not found.\r\n"),
    Message(25, "MSG_INVALID_FILE_FORMAT", 0x8004705C, 0, "Quvelle: Invalid file format.\r\n"),
    Message(26, "MSG_STATUS_NOT_AVAILABLE", 0x8004705D, 0, "Quvelle: The instrument status is not available.\r\n"),
    Message(27, "MSG_ID_QUERY_FAILED", 0x8004705E, 0, "Quvelle: Instrument ID query failed.\r\n"),
    Message(28, "MSG_RESET_FAILED", 0x8004705F, 0, "Quvelle: Instrument reset failed.\r\n"),
    Message(29, "MSG_UNKNOWN_RESOURCE", 0x80047060, 0, "Quvelle: Unknown resource.\r\n"),
    Message(30, "MSG_ALREADY_INITIALIZED", 0x80047061, 0, "Quvelle: The driver is already initialized.\r\n"),
    Message(31, "MSG_SIMULATION_STATE_CANNOT_CHANGE", 0x80047062, 0,
            "Quvelle: The simulation state cannot be changed.\r\n"),
    Message(32, "MSG_SELECTOR_LEVELS_INVALID", 0x80047063, 0,
            "Quvelle: The number of levels in the selector is not valid for the '%1' repeated capability.\r\n"),
    Message(33, "MSG_SELECTOR_RANGE_INVALID", 0x80047064, 0,
            "Quvelle: The range '%1' is not valid for the repeated capability '%2'.\r\n"),
    Message(34, "MSG_SELECTOR_NAME_UNKNOWN", 0x80047065, 0, "Quvelle: Unknown name in selector.\r\n"),
    Message(35, "MSG_SELECTOR_BADLY_FORMED", 0x80047066, 0,
            "Quvelle: The repeated capability selector is badly-formed.\r\n"),
    Message(36, "MSG_SELECTOR_PHYSICAL_UNKNOWN", 0x80047067, 0,
            "Quvelle: Unknown physical repeated capability selector.\r\n"),
    Message(37, "MSG_ID_QUERY_NOT_SUPPORTED", 0x00047065, 0,
            "Quvelle: ID Query is not supported by this instrument.\r\n"),
    Message(38, "MSG_RESET_NOT_SUPPORTED", 0x00047066, 0, "Quvelle: Reset is not supported by this instrument.\r\n"),
    Message(39, "MSG_SELF_TEST_NOT_SUPPORTED", 0x00047067, 0,
            "Quvelle: Self test is not supported by this instrument.\r\n"),
    Message(40, "MSG_ERROR_QUERY_NOT_SUPPORTED", 0x00047068, 0,
            "Quvelle: Error query is not supported by this instrument.\r\n"),
    Message(41, "MSG_FIRMWARE_QUERY_NOT_SUPPORTED", 0x00047069, 0,
            "Quvelle: Firmware revision query is not supported by this instrument.\r\n"),
    Message(42, "MSG_IO_ERROR", 0x80044214, 3, "Quvelle: I/O error: %1.\r\n"),
    Message(43, "MSG_IO_TIMEOUT", 0x80044215, 3, "Quvelle: I/O timeout error: %1.\r\n"),
    Message(44, "MSG_MODEL_NOT_SUPPORTED", 0x80044216, 3,
            "Quvelle: Instrument model does not support this feature: %1.\r\n"),
    Message(45, "MSG_TRIGGER_NOT_SOFTWARE", 0x80041001, 3,
            "Quvelle: The trigger source is not set to software trigger.\r\n"),
    Message(46, "MSG_MAX_TIME_EXCEEDED", 0x80042003, 3, "Quvelle: Max Time Exceeded\r\n"),
    Message(47, "MSG_OVER_RANGE", 0x00042001, 3, "Quvelle: Over Range\r\n"),
};
static_assert(kMessages.size() == kMessageCount);

// Lookup by number relies on the rows being numbered 1, 2, 3, ... in order.
constexpr bool NumberedInOrder() {
  for (size_t i = 0; i < kMessages.size(); ++i)
    if (kMessages[i].number != static_cast<int32_t>(i + 1)) return false;
  return true;
}
static_assert(NumberedInOrder());

}  // namespace

std::span<const MessageTableEntry, kMessageCount> MessageTable() { return kMessages; }

const MessageTableEntry* FindMessage(int32_t number) {
  if (number < 1 || number > static_cast<int32_t>(kMessageCount)) return nullptr;
  return &kMessages[static_cast<size_t>(number - 1)];
}
