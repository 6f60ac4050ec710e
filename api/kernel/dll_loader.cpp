// V_DllLoader: loads a filter module by library number from the module directory and
// resolves the entries registered with AddFunction. The loader's state lives in the object's
// own bytes; one kernel lock makes concurrent first uses from several threads safe.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "kernel_internal.h"
#include "zazuze.h"

namespace {

// Marks bytes that V_DllLoaderConstruct has set up. State tests it before any other field is used.
constexpr std::uint32_t kLoaderMagic = 0x5A5A444Cu;
constexpr std::size_t kMaxEntryName = 24;  // terminator included
// Bounded by the object's fixed size. With 8-byte pointers an entry takes 32 bytes, so 30 entries
// and the 24 bytes before them make 984; the assertion below stops the build if the state outgrows
// the object.
constexpr std::size_t kMaxEntries = 30;

struct LoaderEntry {
  char name[kMaxEntryName];
  GenericRoutine address;
};

struct LoaderState {
  std::uint32_t magic;
  std::int32_t libraryNumber;
  void* library;
  std::uint32_t count;
  LoaderEntry entries[kMaxEntries];
};
static_assert(sizeof(LoaderState) <= V_DLLLOADER_SIZE, "loader state fits the object");
static_assert(alignof(LoaderState) <= alignof(void*), "loader state alignment");

// Shared by all loaders and not recursive. It is held while a module is opened, so a module's
// start-up code must not call the loader functions.
std::mutex loaderMutex;

// Gives null for a null, unconstructed or destructed loader, which the callers turn into their
// failure answer. Call it with loaderMutex held.
LoaderState* State(const V_DllLoader* loader) {
  auto* state = reinterpret_cast<LoaderState*>(const_cast<V_DllLoader*>(loader));
  return state != nullptr && state->magic == kLoaderMagic ? state : nullptr;
}

const LoaderEntry* Find(const LoaderState& state, const char* name) {
  if (name == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < state.count; ++i) {
    if (std::strcmp(state.entries[i].name, name) == 0) return &state.entries[i];
  }
  return nullptr;
}

}  // namespace

namespace zz {

// An unknown number gives an empty name, which V_DllLoaderLoadLib takes as a failure.
std::string ModuleFileName(std::int32_t libraryNumber) {
#if defined(_WIN32)
  constexpr const char* kSuffix = ".dll";
#else
  constexpr const char* kSuffix = ".so";
#endif
  const char* base = nullptr;
  switch (libraryNumber) {
    case 50:
      base = "Ruzivo";
      break;  // PostScript
    case 2:
      base = "Vuzari";
      break;  // TIFF
    case 9:
      base = "Ravodu";
      break;  // WMF
    default:
      return std::string();
  }
  return std::string(base) + kSuffix;
}

}  // namespace zz

extern "C" {

// Takes no lock, so construction must finish before another thread sees the loader.
void HOST_CALL V_DllLoaderConstruct(V_DllLoader* loader) {
  if (loader == nullptr) return;
  std::memset(static_cast<void*>(loader), 0, V_DLLLOADER_SIZE);
  auto* state = new (static_cast<void*>(loader)) LoaderState{};
  state->magic = kLoaderMagic;
}

void HOST_CALL V_DllLoaderDestruct(V_DllLoader* loader) {
  std::lock_guard<std::mutex> lock(loaderMutex);
  LoaderState* state = State(loader);
  if (state == nullptr) return;
  // Closing the module ends the use of addresses handed out by V_DllLoaderGetFunction. Clearing
  // the magic below makes a second destruct do nothing.
  if (state->library != nullptr) zz::CloseLibrary(state->library);
  state->library = nullptr;
  state->count = 0;
  state->magic = 0;
}

std::int32_t HOST_CALL V_DllLoaderLoadLib(V_DllLoader* loader, std::int32_t kind,
                                          std::int32_t libraryNumber, void*) {
  std::lock_guard<std::mutex> lock(loaderMutex);
  LoaderState* state = State(loader);
  if (state == nullptr) return 0;
  // A loader keeps its first module: asking for 2 after 50 has loaded also answers 1, and the
  // module stays Ruzivo. Such a call is not counted as an attempt.
  if (state->library != nullptr) return 1;
  ++zz::counters().loadAttempts;
  if (kind != VT_LIBID_FILTER) return 0;
  const std::string file = zz::ModuleFileName(libraryNumber);
  if (file.empty()) return 0;
  // The directory named in the environment wins over the kernel's own. If both are empty, the bare
  // file name is passed to OpenLibrary.
  std::string path = zz::EnvironmentText(ZAZUZE_MODULE_DIR_ENV);
  if (path.empty()) path = zz::KernelDirectory();
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
  path += file;
  void* library = zz::OpenLibrary(path);
  if (library == nullptr) return 0;
  state->library = library;
  state->libraryNumber = libraryNumber;
  // Names may be added before the load, and their addresses are filled in here. A name the module
  // lacks does not fail the load; V_DllLoaderIsFunctionOk reports it.
  for (std::uint32_t i = 0; i < state->count; ++i) {
    state->entries[i].address = zz::FindSymbol(library, state->entries[i].name);
  }
  return 1;
}

std::int32_t HOST_CALL V_DllLoaderIsLoaded(const V_DllLoader* loader) {
  std::lock_guard<std::mutex> lock(loaderMutex);
  const LoaderState* state = State(loader);
  return state != nullptr && state->library != nullptr ? 1 : 0;
}

std::int32_t HOST_CALL V_DllLoaderAddFunction(V_DllLoader* loader, const char* name) {
  ++zz::counters().addFunctionCalls;
  std::lock_guard<std::mutex> lock(loaderMutex);
  LoaderState* state = State(loader);
  // At most 23 characters pass, which leaves room for the terminator in the strcpy below.
  if (state == nullptr || name == nullptr || std::strlen(name) >= kMaxEntryName) return 0;
  // Adding a name again succeeds without using up another entry.
  if (Find(*state, name) != nullptr) return 1;
  if (state->count >= kMaxEntries) return 0;
  LoaderEntry& entry = state->entries[state->count++];
  std::strcpy(entry.name, name);
  // Before the load the address stays null until V_DllLoaderLoadLib resolves it. Afterwards it is
  // looked up at once, and 1 is returned even if the symbol is not found.
  entry.address = state->library != nullptr ? zz::FindSymbol(state->library, name) : nullptr;
  return 1;
}

std::int32_t HOST_CALL V_DllLoaderIsFunctionOk(const V_DllLoader* loader, const char* name) {
  std::lock_guard<std::mutex> lock(loaderMutex);
  const LoaderState* state = State(loader);
  if (state == nullptr) return 0;
  const LoaderEntry* entry = Find(*state, name);
  return entry != nullptr && entry->address != nullptr ? 1 : 0;
}

GenericRoutine HOST_CALL V_DllLoaderGetFunction(const V_DllLoader* loader, const char* name) {
  std::lock_guard<std::mutex> lock(loaderMutex);
  const LoaderState* state = State(loader);
  if (state == nullptr) return nullptr;
  const LoaderEntry* entry = Find(*state, name);
  // Null stands both for a name never added and for one not resolved.
  return entry != nullptr ? entry->address : nullptr;
}

}  // extern "C"
