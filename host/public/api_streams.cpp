// The public API's standard input: read whole, then served by the kernel as a memory file.
#include <unistd.h>

#include <new>
#include <string_view>

#include "public/api_bridge.h"
#include "system/standard_descriptors.h"
#include "system/standard_streams.h"

namespace ruduzu {

static_assert(StandardInput::kDefaultLimit == host::kDefaultStandardInputLimit);
// The string_view makes this a comparison of characters; two plain pointers would be compared by
// address.
static_assert(std::string_view(StandardInput::kPath) == host::kMemoryFileName);

// Each step runs only when the one before it succeeded, and status_ keeps the first failure.
StandardInput::StandardInput(std::uint64_t limit, SettingSpelling spelling) {
  try {
    status_ = host::ToPublic(host::CheckStandardInput());
    if (!status_.ok()) return;
    status_ = host::ToPublic(host::ReadWholeStream(STDIN_FILENO, limit, &bytes_), spelling);
    if (!status_.ok()) return;
    auto* served = new host::MemoryInput(bytes_);
    // The member takes the pointer before status() is asked, so the destructor frees the object
    // even when that status is a failure.
    memoryInput_ = served;
    status_ = host::ToPublic(served->status(), spelling);
  } catch (const std::bad_alloc&) {
    status_ = Result{STATUS_NO_MEMORY, "no memory for standard input"};
  }
}

StandardInput::~StandardInput() {
  delete static_cast<host::MemoryInput*>(memoryInput_);
}

}  // namespace ruduzu
