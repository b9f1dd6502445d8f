#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type2/Type2Model.h"
#include "devices/loggers/type3/Type3Model.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "devices/thermometer/Type7Model.h"
#include "fuzz/DeviceReplyRun.h"

#include <cstdint>
#include <optional>

// How each family's device identifies its instrument (its RunOperation and ReadModelBlocks): the exchange
// the device reads first and hands to the model's TakeIdentity, and the transfer whose block holding the item
// completes the identity. In most families the transfer's operation is the item's number.
namespace kx::fuzz {

// The identification of the device type; none for a type without one here.
inline std::optional<Identification> IdentificationOf(uint32_t deviceType) {
    switch (deviceType) {
    case 1:
        return ByOperation(Type1Model::kOperationStatus, Type1Model::kOperationIdentity,
                           Type1Model::kOperationIdentity);
    case 3:
        return ByOperation(Type3Model::kOperationStatus, Type3Model::kOperationIdentity,
                           Type3Model::kOperationIdentity);
    case 4:
        // The configured-version word, item 41.
        return ByOperation(Type4Model::kOperationIdentity, 41, 41);
    case 5:
    case 9:
    case 11:
        // The data version, item 18.
        return ByOperation(Type5SeriesModel::kOperationStatus, 18, 18);
    case 7:
        // The preparation sequence, whose database header holds item 6.
        return ByOperation(kType7OperationIdentify, kType7OperationReset, 6);
    case 10:
        // The configuration's first block, whose item 53 holds the initialised version.
        return ByOperation(Type10Model::kOperationIdentity, 5, 53);
    case 13:
    case 14:
        return ByOperation(Type13Model::kOperationIdentity, Type13Model::kOperationLayout,
                           Type13Model::kOperationLayout);
    case 2:
        // The version request (A8) the device builds itself, timed by item 13, its own echo standing in for the
        // expected reply; then the identity page, item 12.
        return Identification{[](DeviceModel&, DeviceRequest& exchange) {
                                  ByteBuffer& request = *exchange.buffers[1];
                                  ByteBuffer& reply = *exchange.buffers[0];
                                  for (ByteBuffer* block : {&request, &reply}) {
                                      block->ResetHeader();
                                      block->areaKind = kAreaKeyed;
                                      block->address = Type2Model::kCommandVersion;
                                      block->prefixLengths = 2;
                                      block->exchangeSelector = 2;
                                      block->AddItem(13, 1);
                                  }
                                  request.replyChecksumType = 2;
                                  // Without an expected reply of its own the request stands in for it.
                                  return request.PutByte(Type2Model::kCommandVersion) && reply.SetLength(5) &&
                                         exchange.buffers[2]->Assign(request);
                              },
                              12, 12};
    default:
        return std::nullopt;
    }
}

} // namespace kx::fuzz
