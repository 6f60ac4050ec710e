// Compiled alone as a 32-bit target: the headers' offset checks must all hold there.
#include "eps_internal.h"
#include "host_records.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

#if defined(EXPECT_HOST_ABI_32)
static_assert(HOST_ABI_32, "this check must be compiled for a 32-bit target");
static_assert(sizeof(void*) == 4, "32-bit pointers");
#endif

int main() {
  return 0;
}
