#pragma once

// The component set's published-property tables: what the property filer needs to list and set the
// properties of the set's classes (the collection type that property lists expand, the stores, the state
// components and the slider). Registering is done once; later calls do nothing.
namespace kx::widgets {

void RegisterZivClassInfo();

} // namespace kx::widgets
