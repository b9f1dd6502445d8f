#pragma once

#include <cstdint>

// What the template device adds to its answer of GetInfo for the device type the template was made from:
// the fields an instrument of that type always answers with the same values, which a template holds only
// when it was made from such an instrument. The fields the template holds stay as they are.
//   type 7 (the thermometer): the timing record's flags word and two fixed words (bytes 4 to 9), and the
//   third timing value's minimum, the three maxima and the first two values' steps (bytes 52 to 99), as
//   the thermometer's own decoding writes them for a record of the caller's size.
// Other types add nothing yet.
namespace kx {

struct InformationRequest;

void CompleteTemplateInformation(uint32_t deviceType, InformationRequest& request);

} // namespace kx
