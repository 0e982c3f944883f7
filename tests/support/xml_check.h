// The outside judge of trace files: xmllint. What it says about a file, empty when the file is well-formed.
#pragma once

#include <stdio.h>

#include <string>

inline std::string XmlLintComplaints(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* lint = ::popen(("xmllint --noout " + quoted + " 2>&1; echo \"exit $?\"").c_str(), "r");
  if (!lint) return "xmllint cannot be run";
  std::string output;
  char chunk[512];
  while (::fgets(chunk, sizeof chunk, lint)) output += chunk;
  ::pclose(lint);
  return output == "exit 0\n" ? std::string() : output;
}
