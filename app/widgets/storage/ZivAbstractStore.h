#pragma once

#include "app/widgets/base/ZivComponent.h"

#include <cstdint>
#include <exception>
#include <string>

// The set's settings store: named text values grouped in sections. A concrete store supplies four
// primitives (open and close its medium, read and write one text); open counting and the integer and Boolean
// values are built here on top of them.
//
// Callers bracket their reads and writes with Open and Close; pairs may nest, and only the outermost pair
// opens and closes the medium.
namespace kx::widgets {

class TZivAbstractStore : public TZivComponent {
public:
    explicit TZivAbstractStore(fw::Component* owner);
    ~TZivAbstractStore() override;

    // Adds one to the open count; the medium is opened when the count becomes 1 (an open that raises is
    // taken back, so the count stays 0).
    void Open();
    // Takes one from the open count when it is above 0; the medium is closed whenever the count is then 0
    // (so a Close without a matching Open still closes it).
    void Close();
    int32_t OpenCount() const { return openCount_; }

    // The value of Item in Section, or Default when there is none.
    virtual std::string ReadString(const std::string& section, const std::string& item,
                                   const std::string& defaultValue);
    virtual void WriteString(const std::string& section, const std::string& item, const std::string& value);
    // Removes the section with all its items (the base has nothing to remove).
    virtual void EraseSection(const std::string& section);

    // The decimal text of the value; text that is no 32-bit integer reads as Default.
    int32_t ReadInteger(const std::string& section, const std::string& item, int32_t defaultValue);
    void WriteInteger(const std::string& section, const std::string& item, int32_t value);
    // True exactly when the stored text begins with "1" ("", "0", "yes" and "true" read false); an absent
    // item reads as Default.
    bool ReadBoolean(const std::string& section, const std::string& item, bool defaultValue);
    void WriteBoolean(const std::string& section, const std::string& item, bool value);

protected:
    virtual void DoOpen();
    virtual void DoClose();

private:
    int32_t openCount_ = 0;
};

// Opens a store for the length of a scope and closes it again, also when an exception passes. A close can
// fail (a store that writes its values when it closes reports a file it could not write): that failure is
// passed on, unless the scope is being left by another exception, which is then the one reported.
class TZivStoreOpener {
public:
    explicit TZivStoreOpener(TZivAbstractStore& store) : store_(store), exceptionsAtOpen_(std::uncaught_exceptions()) {
        store_.Open();
    }
    ~TZivStoreOpener() noexcept(false) {
        if (std::uncaught_exceptions() > exceptionsAtOpen_) {
            try {
                store_.Close();
            } catch (...) {
                // The exception already on its way is the one the caller hears of.
            }
            return;
        }
        store_.Close();
    }
    TZivStoreOpener(const TZivStoreOpener&) = delete;
    TZivStoreOpener& operator=(const TZivStoreOpener&) = delete;

private:
    TZivAbstractStore& store_;
    int exceptionsAtOpen_;
};

} // namespace kx::widgets
