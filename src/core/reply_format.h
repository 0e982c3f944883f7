// A fixed reply format tokenized once, in both forms QueryCommand reads it: as written, and with each
// decimal conversion into a 32-bit integer ("%d", "%ld", with its width or suppression) reading a real,
// so that an integer output takes a reply in any numeric form whole.
#pragma once

#include <string_view>

#include "formatted_io/parsed_format.h"

// Makes a decimal 32-bit integer scan token a real one; any other token stays as it is.
void ReadIntegerAsReal(FormatToken* token);

struct CReplyFormat {
  // The text must outlive the object.
  explicit CReplyFormat(std::string_view text)
      : asWritten(text, CParsedFormat::Side::Scan), integersAsReals(text, CParsedFormat::Side::Scan, ReadIntegerAsReal) {}

  const CParsedFormat& Form(bool readIntegersAsReals) const { return readIntegersAsReals ? integersAsReals : asWritten; }

  CParsedFormat asWritten;
  CParsedFormat integersAsReals;
};
