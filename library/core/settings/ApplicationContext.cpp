/*
 * Keeps one static context that both functions read or hand out, without locking.
 */
#include "core/settings/ApplicationContext.h"

namespace kx {

namespace {
constinit ApplicationContext context;
}

ApplicationContext& GetApplicationContext() {
    return context;
}

uint32_t GetProductLine() {
    return context.ProductLine();
}

} // namespace kx
