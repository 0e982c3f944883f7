// The IVI DMM class's functions and attributes and what does their job instead: the README's table and the
// public header's comments say what the driver's table says, for every one of them, and the texts a call
// records are made from it.
#include "ivic/class_counterparts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names with what does their job, in order.
using Counterparts = std::vector<std::pair<std::string, std::string>>;

std::string SourceFile(const std::string& path) {
  std::ifstream file(std::string(QUVELLE_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The part of text from the line that starts with first up to the line that starts with end.
std::string Section(const std::string& text, const std::string& first, const std::string& end) {
  const size_t from = text.find("\n" + first);
  const size_t to = text.find("\n" + end, from == std::string::npos ? 0 : from + 1);
  EXPECT_NE(from, std::string::npos) << first;
  EXPECT_NE(to, std::string::npos) << end;
  return from == std::string::npos || to == std::string::npos ? "" : text.substr(from + 1, to - from);
}

// The table's rows whose names start with prefix, "none" for no counterpart: what the README and the header
// are held to.
Counterparts Table(std::string_view prefix = "") {
  Counterparts table;
  for (const ivic::ClassCounterpart& row : ivic::kClassCounterparts)
    if (row.name.starts_with(prefix))
      table.emplace_back(row.name, row.counterpart.empty() ? "none" : std::string(row.counterpart));
  return table;
}

// What a header comment says in front of a declaration: "Use X." or "No counterpart in this driver.".
std::string CounterpartOfComment(const std::string& comment) {
  static const std::regex kUse(R"(Use (.*)\. \*/$)");
  std::smatch match;
  if (std::regex_search(comment, match, kUse)) return match[1];
  return comment.ends_with("No counterpart in this driver. */") ? "none" : "(no counterpart named: " + comment + ")";
}

// Each declaration that the pattern finds in the section, by its name, with what the comment line before it
// names.
Counterparts HeaderComments(const std::string& section, const std::string& pattern) {
  Counterparts found;
  const std::regex declaration(pattern);
  std::istringstream lines(section);
  std::string previous, line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) found.emplace_back(match[1], CounterpartOfComment(previous));
    previous = line;
  }
  return found;
}

TEST(ClassCounterparts, TheReadmeTableListsEveryRowWithItsCounterpart) {
  const std::string section =
      Section(SourceFile("README.md"), "## What the IVI DMM class functions do", "## What it does not do");
  Counterparts readme;
  static const std::regex kRow(R"(^\| `(\w+)` \| (.*) \|$)");
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, kRow)) continue;
    std::string counterpart = match[2];
    std::erase(counterpart, '`');
    readme.emplace_back(match[1], counterpart);
  }
  EXPECT_EQ(readme, Table());
}

TEST(ClassCounterparts, TheHeaderNamesTheCounterpartAtEveryClassFunctionAndAttribute) {
  const std::string header = SourceFile("include/quvelle/quvelle.h");
  const std::string functions =
      Section(header, "/* The IVI DMM class: not implemented", "/* The meter's own measurement functions.");
  Counterparts declared = HeaderComments(functions, R"(^ViStatus (Quvelle_\w+)\()");
  EXPECT_EQ(std::erase_if(declared, [](const auto& row) { return row.first == "Quvelle_GetApertureTimeInfo"; }), 1u)
      << "it returns 0: no row";
  EXPECT_EQ(declared, Table("Quvelle_"));
  EXPECT_EQ(HeaderComments(header, R"(^#define (IVIDMM_ATTR_\w+) )"), Table("IVIDMM_ATTR_"));
}

TEST(ClassCounterparts, TheRecordedTextSaysNotImplementedAndNamesTheCounterpart) {
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case& c : {
           Case{"Quvelle_Abort", "Quvelle_Abort is not implemented by this driver: use Quvelle_AbortDmm."},
           Case{"Quvelle_ReadMultiPoint",
                "Quvelle_ReadMultiPoint is not implemented by this driver: use Quvelle_viWrite of \"READ?\\n\", then "
                "Quvelle_viRead until it returns VI_SUCCESS."},
           Case{"IVIDMM_ATTR_AUTO_ZERO",
                "IVIDMM_ATTR_AUTO_ZERO is not implemented by this driver, and no function or attribute of its own "
                "does the job."},
       }) {
    SCOPED_TRACE(c.name);
    const ivic::ClassCounterpart* row = ivic::FindClassCounterpart(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ivic::NotImplementedText(*row), c.text);
  }
  EXPECT_EQ(ivic::FindClassCounterpart("Quvelle_MeasurementRead"), nullptr) << "the driver's own";
}

}  // namespace
