// Where trace files go and where their stylesheet is found: the process's current directory for files
// named relatively, a free name beside a taken one, the IVI folder of the driver's company for the
// stylesheet.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

// The process's current directory; empty when it cannot be read.
std::string GetCurrentDirectoryPath();
// name with ".xml" when it has no extension, in the current directory unless it is absolute.
std::string ResolveTraceFileName(const std::string& name);
// identifier_YYYY-MM-DD_HH-MM-SS.xml (local time) in the current directory.
std::string MakeDefaultTraceFileName(const std::string& identifier, time_t time);
// Creates a new file for writing at path, or, when that name is taken, at path with "_number" before its
// extension (_2, _3 ...). Never opens an existing file or follows a link at the name. The descriptor, with
// the file's path in *created, or -1 with errno set.
int CreateFileAtFreeName(const std::string& path, std::string* created);
// The number CreateFileAtFreeName takes: one above lastTaken that is free while the one before it is taken,
// found by doubling the step from lastTaken until a free number, then halving the span between the last
// taken and the first free one. taken(n) is asked about 2 log2(n) times, however many names are taken;
// nothing when every number up to 2^62 is.
std::optional<uint64_t> FindFreeNumber(uint64_t lastTaken, const std::function<bool(uint64_t)>& taken);

// The IVI root folder: the environment setting IVIROOTDIR, as the registry value IviStandardRootDir is on
// the platform; empty when unset.
std::string GetIviStandardRootDir();
// <IVI root>/Components/<company>, or <IVI root>/Components/Tessaline when the company has no folder.
std::string GetTransformFolder(const std::string& companyName);
// The stylesheet of a trace: name with ".xslt" when it has no extension, in the transform folder unless
// it is absolute.
std::string ResolveTransformPath(const std::string& name, const std::string& companyName);
// True when name has no folder part.
bool IsBareFileName(const std::string& name);
// The file URL of an absolute path, every byte outside the unreserved ones and "/" percent-encoded.
std::string FileUrl(const std::string& path);
