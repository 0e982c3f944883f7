// Where trace files go and where their stylesheet is found: the process's current directory for files
// named relatively, the IVI folder of the driver's company for the stylesheet.
#pragma once

#include <ctime>
#include <string>

// The process's current directory; empty when it cannot be read.
std::string GetCurrentDirectoryPath();
// name with ".xml" when it has no extension, in the current directory unless it is absolute.
std::string ResolveTraceFileName(const std::string& name);
// identifier_YYYY-MM-DD_HH-MM-SS.xml (local time) in the current directory.
std::string MakeDefaultTraceFileName(const std::string& identifier, time_t time);
// path with "_number" before its extension: the name to try when path is taken.
std::string NumberedFileName(const std::string& path, int number);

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
