// Registration through the library's own entry points, called by the registrar program, and creation of
// the registered class by a program that does not link the library: this one links only the COM run
// time, which finds the library through the registry. Each creation runs in a child process, so no test
// finds the library already loaded by another.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/class_table.h"
#include "comrt/error_info.h"
#include "quvelle/quvelle_com.h"
#include "registry/classes.h"
#include "registry/hive_file.h"
#include "support/child_program.h"
#include "support/hang_bound.h"
#include "support/temporary_registry.h"

namespace {

using registry::Key;

using namespace std::chrono_literals;

// Runs the registrar program on a temporary registry, then reads the hive files it wrote or
// creates the driver from them in a forked child. A table of views pairs the options for
// installing and removing with the hive they should reach, and most tests go through it. A
// TemporaryRegistry has to exist before the registrar or a child is started, and a fresh one per
// case keeps cases apart. A child reports as text, one line per COM call with its status, which
// the parent compares whole or by its beginning.
constexpr auto kRegistrarBound = HangBound(2000ms);

// quvelle-regsvr with the arguments given.
ProgramRun RunRegistrarWith(std::vector<std::string> arguments) {
  // The program's own path goes first, as argument zero.
  arguments.insert(arguments.begin(), QUVELLE_REGSVR);
  return RunProgram(arguments, kRegistrarBound);
}

// quvelle-regsvr with the options given, on the library, in the temporary registry.
ProgramRun RunRegistrar(const TemporaryRegistry&, std::vector<std::string> options) {
  // The library goes last, after all options, because the registrar refuses any other order. The
  // registry parameter isn't read; asking for it makes sure that the caller has a temporary one in
  // place.
  options.push_back(QUVELLE_LIBRARY);
  return RunRegistrarWith(options);
}

// Runs body in a child process and gives back the transcript it wrote.
std::string InChildProcess(const std::function<std::string()>& body) {
  // Element 0 is the end to read from, element 1 the end to write to.
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  // The child works on a copy of the parent's memory, so nothing body changes, and no test failure
  // it records, reaches the parent except through the transcript and the exit code.
  if (pid == 0) {
    ::close(pipeEnds[0]);
    const std::string transcript = body();
    // One write is enough for these short texts; a partial one makes the child exit with 1, which
    // the parent reports.
    const ssize_t written = ::write(pipeEnds[1], transcript.data(), transcript.size());
    ::_exit(written == static_cast<ssize_t>(transcript.size()) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string transcript;
  char chunk[512];
  // The read gives 0 once every writing end is closed, which is why the parent closed its own
  // beforehand; otherwise this loop would wait for ever. Reading comes before waitpid, as a child
  // blocked on a full pipe could not exit.
  for (ssize_t got; (got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
    transcript.append(chunk, static_cast<size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code, so both conditions are needed to notice a crash.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed: " << transcript;
  return transcript;
}

// Step("DCAuto", S_OK) gives "DCAuto 0x00000000" and a line feed. Eight digits are always printed,
// so expected and actual lines can be compared as text.
std::string Step(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s 0x%08X\n", what, static_cast<unsigned>(hr));
  return text;
}

// Creates the driver by class id (progId null) or by ProgID, then measures in simulation.
std::string CreateAndMeasure(const char16_t* progId) {
  std::string transcript;
  CLSID clsid = CLSID_Quvelle;
  if (progId) {
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    transcript += Step("CLSIDFromProgID", hr);
    // Stops at the first failure, so the last status line of a transcript names the step that
    // failed.
    if (FAILED(hr)) return transcript;
  }
  CComPtr<IQuvelle> driver;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IQuvelle::iid, reinterpret_cast<void**>(&driver));
  transcript += Step("CoCreateInstance", hr);
  // The description follows without a line feed and may be empty, so a test can compare the
  // beginning alone when it wants just the status.
  if (FAILED(hr)) return transcript + TakeErrorInfoDescription();
  CComBSTR resource("TCPIP0::127.0.0.1::5025::SOCKET"), options("Simulate=true");
  transcript += Step("Initialize", driver->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options));
  CComPtr<IQuvelleMeasure> measure;
  CComPtr<IQuvelleMeasureVoltage> voltage;
  double reading = 0;
  // One status is carried through the three calls, so the DCAuto line also reports a failure to
  // get either interface.
  hr = driver->get_Measure(&measure);
  if (SUCCEEDED(hr)) hr = measure->get_Voltage(&voltage);
  if (SUCCEEDED(hr)) hr = voltage->DCAuto(&reading);
  return transcript + Step("DCAuto", hr);
}

// The transcript of a creation by class id; a creation by ProgID has the CLSIDFromProgID line in
// front of it.
const std::string kCreatedAndMeasured =
    Step("CoCreateInstance", S_OK) + Step("Initialize", S_OK) + Step("DCAuto", S_OK);

struct Entry {
  std::string path;  // below Software\Classes
  // Empty for the key's default value.
  const char* valueName;
  std::string data;
};

// Built at run time because the class, application and type library ids enter both the paths and
// the data as text. CurVer leads from the version-independent ProgID to the versioned one.
std::vector<Entry> RegisteredEntries() {
  const std::string clsid = GuidToString(CLSID_Quvelle), appId = GuidToString(APPID_Quvelle);
  const std::string classKey = "CLSID\\" + clsid;
  return {
      {"AppID\\" + appId, "", "QuvelleLib"},
      {"AppID\\Quvelle.dll", "AppID", appId},
      {"Quvelle.Quvelle.1", "", "Quvelle Class"},
      {"Quvelle.Quvelle.1\\CLSID", "", clsid},
      {"Quvelle.Quvelle", "", "Quvelle Class"},
      {"Quvelle.Quvelle\\CLSID", "", clsid},
      {"Quvelle.Quvelle\\CurVer", "", "Quvelle.Quvelle.1"},
      {classKey, "", "Quvelle Class"},
      {classKey, "AppID", appId},
      {classKey + "\\ProgID", "", "Quvelle.Quvelle.1"},
      {classKey + "\\VersionIndependentProgID", "", "Quvelle.Quvelle"},
      {classKey + "\\InprocServer32", "", QUVELLE_LIBRARY},
      {classKey + "\\InprocServer32", "ThreadingModel", "Both"},
      {classKey + "\\TypeLib", "", GuidToString(LIBID_QuvelleLib)},
  };
}

struct View {
  const char* name;
  std::vector<std::string> install;  // the registrar's options
  std::vector<std::string> uninstall;
  // Says which hive must be written; the other one must not even come into being.
  bool perUser;
};

// The word after -i: is taken in either letter case but must match as a whole: USER selects the
// user's hive, while username counts as any other text and registers for all users.
const View kViews[] = {
    {"all users", {}, {"-u"}, false},
    {"user", {"-i:user"}, {"-u", "-i:user"}, true},
    {"user in capitals", {"-i:USER"}, {"-u", "-i:USER"}, true},
    {"longer command line", {"-i:username"}, {"-u", "-i:username"}, false},
};

std::filesystem::path HiveOf(const TemporaryRegistry& temporary, const View& view) {
  return view.perUser ? temporary.userHive() : temporary.machineHive();
}

// What the registrar says it did.
std::string Done(const TemporaryRegistry& temporary, const View& view, bool installed) {
  // Compared in full, so the registrar's wording, the library's path, the hive's path and the
  // final line feed all count.
  return std::string("quvelle-regsvr: ") + (installed ? "registered " : "removed the registration of ") +
         QUVELLE_LIBRARY + (view.perUser ? " for the current user in " : " for all users in ") +
         HiveOf(temporary, view).string() + ".\n";
}

TEST(Registration, WritesEveryEntryIntoTheChosenHiveOnlyAndSaysSo) {
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    // A new registry for each view, so entries left by the previous one can't satisfy this one.
    TemporaryRegistry temporary;
    const ProgramRun run = RunRegistrar(temporary, view.install);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Done(temporary, view, true));
    EXPECT_EQ(run.err, "");
    const Key hive = registry::ReadHive(HiveOf(temporary, view));
    for (const Entry& entry : RegisteredEntries()) {
      SCOPED_TRACE(entry.path + " " + entry.valueName);
      const Key* key = hive.Find(std::string(registry::kClassesPath) + "\\" + entry.path);
      // Fatal, because the lines below go through the pointer.
      ASSERT_NE(key, nullptr);
      ASSERT_NE(key->GetValue(entry.valueName), nullptr);
      EXPECT_EQ(*key->GetValue(entry.valueName), entry.data);
    }
    EXPECT_FALSE(std::filesystem::exists(view.perUser ? temporary.machineHive() : temporary.userHive()));
  }
}

TEST(Registration, IsRepeatableAndUnregistrationRemovesAllButTheSharedKeys) {
  // What stays after removal: the parent keys that other classes also register under, without any
  // entry of this one.
  const std::string kShared = std::string(registry::kSignature) +
                              "\n\n[Software]\n\n[Software\\Classes]\n\n[Software\\Classes\\AppID]\n\n"
                              "[Software\\Classes\\CLSID]\n";
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    TemporaryRegistry temporary;
    const std::filesystem::path hiveFile = HiveOf(temporary, view);
    ASSERT_EQ(RunRegistrar(temporary, view.install).exitCode, 0);
    const std::string once = registry::FormatHive(registry::ReadHive(hiveFile));
    ASSERT_EQ(RunRegistrar(temporary, view.install).exitCode, 0);
    // Registering again must neither add nor change anything, so the formatted hives are equal.
    EXPECT_EQ(registry::FormatHive(registry::ReadHive(hiveFile)), once);

    // The second round finds the registration already gone and must still succeed, say the same
    // and leave the same keys.
    for (int round = 0; round < 2; ++round) {
      const ProgramRun run = RunRegistrar(temporary, view.uninstall);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, Done(temporary, view, false));
      EXPECT_EQ(registry::FormatHive(registry::ReadHive(hiveFile)), kShared);
    }
  }
}

TEST(Registration, UnregisteringWhatWasNeverRegisteredSucceeds) {
  // Here no hive file exists yet, unlike in the test above, where a hive remains with its shared
  // keys.
  TemporaryRegistry temporary;
  const ProgramRun run = RunRegistrar(temporary, {"-u"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(Registration, AFailedRegistrationSaysWhyAndLeavesNothing) {
  TemporaryRegistry temporary;
  // A file now has the name that the hive's folder needs, so the folder can't be created and the
  // registration fails at writing.
  std::ofstream(temporary.folder() / "machine") << "a file where the hive's folder should be";
  const ProgramRun run = RunRegistrar(temporary, {});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(temporary.machineHive().string()), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(temporary.userHive()));
}

// The registrar's own command line: help on request, the synopsis for anything it does not take, and no
// library loaded for either.
struct RegistrarCommandLine {
  const char* name;
  std::vector<std::string> arguments;
  // 0 when help was asked for, 2 for a command line that is refused; a registration that fails on
  // the way gives 1.
  int exitCode;
};

// HelpAmongOthers shows that --help wins over the other arguments wherever it stands.
const RegistrarCommandLine kRegistrarCommandLines[] = {
    {"LongHelp", {"--help"}, 0},
    {"ShortHelp", {"-h"}, 0},
    {"HelpAmongOthers", {"-u", "--help", "libx.so"}, 0},
    {"Nothing", {}, 2},
    {"OptionWithoutLibrary", {"-u"}, 2},
    {"UnknownOption", {"-x", "libx.so"}, 2},
    {"LibraryNotLast", {"libx.so", "-u"}, 2},
    {"TwoLibraries", {"liba.so", "libb.so"}, 2},
};

TEST(Registrar, HelpsOrRefusesItsCommandLineWithoutLoadingAnything) {
  for (const RegistrarCommandLine& c : kRegistrarCommandLines) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunRegistrarWith(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Help that was asked for is a result and goes to the standard output; the synopsis after a
    // mistake goes to the error output. The other stream must stay empty.
    const std::string& usage = c.exitCode == 0 ? run.out : run.err;
    EXPECT_EQ((c.exitCode == 0 ? run.err : run.out), "");
    EXPECT_TRUE(usage.starts_with("usage: quvelle-regsvr [-u] [-i:COMMAND_LINE] LIBRARY\n")) << usage;
    // Text that tells the two apart: the full help explains the registry variable, while a refusal
    // points to --help.
    const char* told = c.exitCode == 0 ? "QUVELLE_MACHINE_REGISTRY" : "quvelle-regsvr --help";
    EXPECT_NE(usage.find(told), std::string::npos) << usage;
  }
}

struct Creation {
  const char* name;
  const char16_t* progId;  // null: by class id
};

TEST(RegisteredClass, IsCreatedByClassIdAndByEitherProgIdFromEitherHive) {
  const Creation creations[] = {
      {"class id", nullptr}, {"ProgID", u"Quvelle.Quvelle.1"}, {"version-independent ProgID", u"Quvelle.Quvelle"}};
  for (const View& view : kViews) {
    TemporaryRegistry temporary;
    // One registration serves all three creations, since each runs in its own child and leaves
    // nothing loaded in this process.
    ASSERT_EQ(RunRegistrar(temporary, view.install).exitCode, 0);
    for (const Creation& creation : creations) {
      SCOPED_TRACE(std::string(view.name) + ", " + creation.name);
      const std::string expected = (creation.progId ? Step("CLSIDFromProgID", S_OK) : "") + kCreatedAndMeasured;
      EXPECT_EQ(InChildProcess([&] { return CreateAndMeasure(creation.progId); }), expected);
    }
  }
}

TEST(RegisteredClass, IsNotFoundOnceUnregistered) {
  TemporaryRegistry temporary;
  ASSERT_EQ(RunRegistrar(temporary, {"-i:user"}).exitCode, 0);
  ASSERT_EQ(RunRegistrar(temporary, {"-u", "-i:user"}).exitCode, 0);
  // The whole transcript is compared, so for an unregistered class no description may follow the
  // status.
  EXPECT_EQ(InChildProcess([] { return CreateAndMeasure(nullptr); }), Step("CoCreateInstance", REGDB_E_CLASSNOTREG));
  // By ProgID the lookup of the name already fails, with the standard status for an invalid class
  // string, and CoCreateInstance is never reached.
  EXPECT_EQ(InChildProcess([] { return CreateAndMeasure(u"Quvelle.Quvelle"); }),
            Step("CLSIDFromProgID", MakeHResult(0x800401F3u)));
}

// A user hive that names library for the driver's class, and holds nothing else.
void RegisterLibrary(const TemporaryRegistry& temporary, const std::string& library) {
  // Starts from an empty hive and replaces the file, so calling this again leaves only the latest
  // library registered.
  Key hive;
  hive.Create(std::string(registry::kClassesPath) + "\\CLSID\\" + GuidToString(CLSID_Quvelle) + "\\InprocServer32")
      .SetValue("", library);
  registry::WriteHive(temporary.userHive(), hive);
}

struct BadEntry {
  const char* name;
  std::string library;  // the InprocServer32 value
  HRESULT expected;
  // A part of the description that must follow the status line.
  std::string reason;
};

TEST(RegisteredClass, AnEntryThatCannotBeLoadedFailsWithItsReason) {
  TemporaryRegistry temporary;
  // Lies in the temporary folder but is never created, so the path is absolute and yet leads
  // nowhere.
  const std::string missing = (temporary.folder() / "missing.so").string();
  // The statuses tell three stages apart: a value that can't be used, a library that isn't found,
  // and one that loads but lacks the entry point. For the last the COM run time's own library
  // serves, as it loads without being a class server.
  const BadEntry entries[] = {
      {"relative path", "libquvelle.so", MakeHResult(0x80040153u), "not an absolute path: \"libquvelle.so\""},
      {"empty path", "", MakeHResult(0x80040153u), "not an absolute path"},
      {"missing file", missing, MakeHResult(0x800401F8u), missing},
      {"library without the entry point", QUVELLE_COMRT, MakeHResult(0x800401F9u), "has no DllGetClassObject"},
  };
  for (const BadEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    RegisterLibrary(temporary, entry.library);
    const std::string transcript = InChildProcess([] { return CreateAndMeasure(nullptr); });
    // Searching backwards from position 0 finds a match only at the very start, so this tests for
    // a prefix.
    EXPECT_EQ(transcript.rfind(Step("CoCreateInstance", entry.expected), 0), 0u) << transcript;
    EXPECT_NE(transcript.find(entry.reason), std::string::npos) << transcript;
  }
}

struct PlacedLibrary {
  const char* name;
  mode_t folderMode;  // of the folder the copy of the library is in
  mode_t libraryMode;
  bool throughLink;   // registered by a link in a folder of the user's own
  // Whether the creation must succeed.
  bool loaded;
};

// A library (a copy of the driver's) is loaded only when no one but the user and root can change it or the
// folders it is in; a link is followed to the file it leads to, which is what is checked.
TEST(RegisteredClass, ALibraryOthersMayChangeIsNotLoaded) {
  // The sticky bit makes the difference between 0777 and 01777: in a sticky folder others may add
  // files but not replace or rename the user's. In the last row the link's folder is fine, but the
  // folder of the file it leads to is not.
  const PlacedLibrary placements[] = {
      {"in a folder of the user's own", 0755, 0755, false, true},
      {"that others may write", 0755, 0666, false, false},
      {"in a folder others may write", 0777, 0755, false, false},
      {"in a sticky folder others may write", 01777, 0755, false, true},
      {"linked to from a folder of the user's own", 0777, 0755, true, false},
  };
  for (const PlacedLibrary& placement : placements) {
    SCOPED_TRACE(placement.name);
    TemporaryRegistry temporary;
    const std::filesystem::path folder = temporary.folder() / "libraries";
    const std::filesystem::path library = folder / "libquvelle.so";
    // The umask can take bits away from a new folder's mode, so the modes under test are set with
    // chmod once everything is in place.
    std::filesystem::create_directory(folder);
    // A copy, so that its mode can be changed without touching the library the other tests use.
    std::filesystem::copy_file(QUVELLE_LIBRARY, library);
    // The libraries it needs, found beside it, are the build's own.
    for (const auto& other : std::filesystem::directory_iterator(std::filesystem::path(QUVELLE_LIBRARY).parent_path()))
      if (!other.path().filename().string().starts_with("libquvelle.so"))
        std::filesystem::create_symlink(other.path(), folder / other.path().filename());
    ::chmod(folder.c_str(), placement.folderMode);
    ::chmod(library.c_str(), placement.libraryMode);
    std::filesystem::path registered = library;
    if (placement.throughLink) {
      registered = temporary.folder() / "link.so";
      std::filesystem::create_symlink(library, registered);
    }
    RegisterLibrary(temporary, registered.string());
    const std::string transcript = InChildProcess([] { return CreateAndMeasure(nullptr); });
    if (placement.loaded) {
      EXPECT_EQ(transcript, kCreatedAndMeasured);
    } else {
      EXPECT_EQ(transcript.rfind(Step("CoCreateInstance", E_ACCESSDENIED), 0), 0u) << transcript;
      // The message names what others could change: the file itself for mode 0666, otherwise its
      // folder. For the link this is the target's folder, not the one the link is in.
      const std::filesystem::path untrusted = placement.libraryMode == 0666 ? library : folder;
      EXPECT_NE(transcript.find("others than the user and root may change " + untrusted.string()), std::string::npos)
          << transcript;
    }
  }
}

TEST(RegisteredClass, AMalformedHiveFailsNamingItsFileAndLine) {
  TemporaryRegistry temporary;
  // A good registration for all users is in place, so the failure below shows that a broken user
  // hive is reported and not passed over in favour of the machine's.
  ASSERT_EQ(RunRegistrar(temporary, {}).exitCode, 0);
  std::filesystem::create_directories(temporary.userHive().parent_path());
  std::ofstream(temporary.userHive()) << registry::kSignature << "\n[CLSID\n";
  const std::string transcript = InChildProcess([] { return CreateAndMeasure(nullptr); });
  EXPECT_EQ(transcript.rfind(Step("CoCreateInstance", MakeHResult(0x800703F1u)), 0), 0u) << transcript;
  EXPECT_NE(transcript.find(temporary.userHive().string() + ":2:"), std::string::npos) << transcript;
}

// The caller receives a reference of its own, which counts towards keeping the library loaded
// until it is released.
HRESULT GetFactory(IClassFactory** factory) {
  return CoGetClassObject(CLSID_Quvelle, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                          reinterpret_cast<void**>(factory));
}

// DllCanUnloadNow of the loaded library after each step.
std::string UnloadAccounting() {
  // RTLD_NOLOAD loads nothing and gives null unless the library is already in the process, so this
  // records the state before the first COM call.
  std::string transcript = ::dlopen(QUVELLE_SONAME, RTLD_NOW | RTLD_NOLOAD) ? "loaded\n" : "not loaded\n";
  CComPtr<IClassFactory> factory;
  transcript += Step("CoGetClassObject", GetFactory(&factory));
  void* library = ::dlopen(QUVELLE_SONAME, RTLD_NOW | RTLD_NOLOAD);
  // Asked of the library itself, so the answers come from its own counts and not from the run
  // time's.
  auto* canUnloadNow = library ? reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllCanUnloadNow")) : nullptr;
  if (!factory || !canUnloadNow) return transcript + "no factory or no DllCanUnloadNow";
  transcript += Step("factory held", canUnloadNow());
  // The lock is taken before the factory is released, so the count passes from one to the other
  // without reaching zero and the next answer depends on the lock alone.
  factory->LockServer(1);
  factory.Release();
  transcript += Step("server locked", canUnloadNow());
  // The factory is fetched again to undo the lock, and is held while it does so.
  GetFactory(&factory);
  factory->LockServer(0);
  CComPtr<IUnknown> driver;
  // The object is created before the factory goes, which leaves the driver as the only thing that
  // keeps the library in use.
  factory->CreateInstance(nullptr, IUnknown::iid, reinterpret_cast<void**>(&driver));
  factory.Release();
  transcript += Step("driver alive", canUnloadNow());
  driver.Release();
  return transcript + Step("all released", canUnloadNow());
}

TEST(RegisteredClass, TheLoadedLibraryCountsFactoryReferencesLocksAndObjects) {
  TemporaryRegistry temporary;
  ASSERT_EQ(RunRegistrar(temporary, {}).exitCode, 0);
  // S_FALSE means still in use. Each of the three holders must be enough by itself, and S_OK may
  // come only after the last is gone; "not loaded" shows that this program really doesn't link the
  // library.
  EXPECT_EQ(InChildProcess(UnloadAccounting),
            "not loaded\n" + Step("CoGetClassObject", S_OK) + Step("factory held", S_FALSE) +
                Step("server locked", S_FALSE) + Step("driver alive", S_FALSE) + Step("all released", S_OK));
}

}  // namespace
