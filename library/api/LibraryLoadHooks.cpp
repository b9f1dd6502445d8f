// The load and unload hooks of the shared library. They live alone in this file so that the static
// archive the unit tests link never pulls them in: those tests start and stop the library themselves.
#include "api/LibraryApp.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
    kx::StartLibrary();
}

__attribute__((destructor)) void OnLibraryUnload() {
    kx::StopLibrary();
}

} // namespace
