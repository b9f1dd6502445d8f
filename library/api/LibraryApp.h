#pragma once

#include <cstdint>

// The library object: what runs when the library is loaded and unloaded.
namespace kx {

class LibraryApp {
public:
    // Start-up, in this order: the report language from the user's locale (English unless it is one of
    // the nine), the options, the comm profiles of every model, the interface registry, user management (the
    // outside library, the user database path, the user profile). Answers success.
    bool InitInstance();
    void ExitInstance();
    uint32_t StartupCount() const { return startupCount_; }

private:
    uint32_t startupCount_ = 0;
};

LibraryApp& GetLibraryApp();

// Loading the library runs StartLibrary, unloading it StopLibrary; each brings the process-wide objects
// (context, options, comm profiles, interface list, library object) up or down in one fixed order. Those
// objects are constant-initialised, so nothing depends on the order of static initialisers.
void StartLibrary();
void StopLibrary();

// The ids of the nine report languages in table order: with no array sets the count to 9; with a count
// below 9 copies that many and leaves the count; else copies all nine and sets the count to 9.
void GetSupportedLanguages(uint16_t* languages, uint16_t* count);

} // namespace kx
