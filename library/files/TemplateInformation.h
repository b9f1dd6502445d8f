#pragma once

#include <cstdint>

// What the template device adds to its answer of GetInfo for the device type the template answers for.
//
// CompleteTemplateInformation: the fields an instrument of that type always answers with the same values,
// which a template holds only when it was made from such an instrument. The fields the template holds stay
// as they are.
//   type 7 (the thermometer): the timing record's flags word and two fixed words (bytes 4 to 9), and the
//   third timing value's minimum, the three maxima and the first two values' steps (bytes 52 to 99), as
//   the thermometer's own decoding writes them for a record of the caller's size.
//
// FillTemplateDefaults: the records a template holds none of (a new template, or channel records that a
// template file does not keep), answered as an instrument of that type answers before it told anything. The
// request holds only those records; their size words are the caller's.
//   type 7 (the thermometer):
//   - the typed information record (the request's display record, of type 7): the limits as the
//     thermometer's own decoding writes them from the model's default name limits: the reading delay range,
//     the storage widths, the password and PIN widths, the most processes/locations, products and users,
//     and the display widths. Bytes 0 to 7 (its size and type) stay the caller's;
//   - the first channel record: cleared but for the scale each entry asks for (the library's scale where
//     an entry asks for none), then the probe's channel as the thermometer's model fills it by default: a
//     temperature channel, logged, whose limits and measuring range are the family's specification range
//     (-40.0 to 300.0 degrees Celsius) in its entry's scale. The thermometer has no further channels: the
//     other records are cleared.
// Other types add nothing yet.
namespace kx {

struct ConnectionRecord;
struct InformationRequest;

void CompleteTemplateInformation(uint32_t deviceType, InformationRequest& request);

// Whether FillTemplateDefaults gives records of the device type.
bool HasTemplateDefaults(uint32_t deviceType);
// The connection is the one the template device uses; a lack of memory is thrown as std::bad_alloc.
void FillTemplateDefaults(ConnectionRecord* connection, uint32_t deviceType, InformationRequest& missing);

} // namespace kx
