#pragma once

#include <cstdint>

// The library's process-wide context: which product line it serves. The product line selects names
// (settings roots, file names, model names) and a few defaults, never behaviour.
namespace kx {

class ApplicationContext {
public:
    static constexpr uint32_t kDefaultProductLine = 9;

    uint32_t ProductLine() const { return productLine_; }
    void SetProductLine(uint32_t kind) { productLine_ = kind; }

private:
    uint32_t productLine_ = kDefaultProductLine;
};

// The one instance; usable from the moment the library is loaded (constant-initialised).
ApplicationContext& GetApplicationContext();

// The product-line kind of the context (1 to 13; 9 unless changed).
uint32_t GetProductLine();

} // namespace kx
